// The chat screen in a real root against the local backend: REST over HTTP,
// row changes over the realtime WebSocket.

#include <QAbstractItemView>
#include <QAccessible>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPixmapCache>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <thread>

#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/screens/chat_screen.h"
#include "app/navigation/details_opener.h"
#include "app/navigation/routes.h"
#include "app/screens/home_screen.h"
#include "app/services/api_service.h"
#include "tests/accounts/account_screen_fixture.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/image_loader.h"
#include "tests/support/test_main.h"

using namespace accountstest;

namespace {
// Drives the chat screen end to end against a local test backend: each slot seeds rows in the chat
// table as a second account, opens a ChatScreen (or the home shell that builds one) and then
// checks the screen's rows, the list model's items, the painted controls and the backend's request
// log. The helpers share state: signedIn fills `userId` and `profile`, ensureOther creates
// `otherUser` and `otherProfile` on first use, and `screen` points at the screen under test. A
// slot first calls signedIn or f.setUp, then seeds rows, then openScreen, which returns only once
// the first load has ended and the realtime channel is subscribed. cleanup restores the details
// opener and the request timeouts, then tears the fixture down.
const QString kCatalogue = QStringLiteral("catalogue");
const QString kChat = QStringLiteral("recomendaciones_chat");
// requestsTo filters the request log by this path, so request counts in the slots are counts of
// chat-table requests only.
const QString kChatPath = QStringLiteral("/catalogue/rest/v1/recomendaciones_chat");
const QString kLikesPath = QStringLiteral("/catalogue/rest/v1/recomendaciones_likes");

// Turns a minute count into the hour and minute of a fixed day, so ordering by created_at follows
// the `minute` argument. For example, minute 101 gives hour 01 and minute 41, that is
// "T01:41:00+00:00", and minute 399 gives "T06:39:00".
QString stamp(int minute) {
    return QStringLiteral("2025-03-01T%1:%2:00+00:00").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

// Most slots follow the same order: set up an account (guest, or signed in with a chosen profile),
// insert rows, open the screen, then act through clicks, accessibility actions or realtime events.
class TstChatScreen : public QObject {
    Q_OBJECT
    Fixture f;
    // Written by signedInStore through its out-parameter; backendRefusesOthersProfiles inserts
    // rows under this id.
    QString userId;
    // The profile that became active in signedIn. Its id is used to seed like rows and to check
    // the likes query's profile filter.
    QJsonObject profile;
    // A guarded pointer, so openingDialogGoesWithThePage can delete the screen and the pointer
    // then reads as null.
    QPointer<ChatScreen> screen;

    // The profile row must exist before f.setUp(store) so the auth store finds it when it loads
    // the profiles. The slot then waits for exactly one profile and selects it before reading the
    // active profile.
    void signedIn(bool withProfile = true) {
        auto store = f.signedInStore(QStringLiteral("ana@mail.com"), &userId);
        if (withProfile)
            f.backend().insertRow(kCatalogue, QStringLiteral("cuenta_perfiles"),
                                  {{"user_id", userId}, {"nombre", "Ana"}, {"avatar_url", "/avatars/blue.png"}});
        f.setUp(store);
        if (withProfile) {
            // QVERIFY returns from this helper on failure, but the calling slot goes on. A failure
            // here therefore shows up as a later failed check in the slot.
            QVERIFY(testasync::until([&] { return f.auth().profiles().size() == 1; }));
            testasync::wait(f.auth().selectProfile(f.auth().profiles().at(0)));
            profile = *f.auth().activeProfile();
        }
    }
    // Empty until ensureOther runs; cleanup clears it, so the next slot creates a fresh other
    // account in its own backend.
    QString otherUser;
    QJsonValue otherProfile;
    // Another account, with one profile, that writes the chat's rows.
    void ensureOther() {
        // Returns early once the account exists, so row() can call it for every insert while only
        // the first call creates the account and its profile.
        if (!otherUser.isEmpty()) return;
        otherUser = f.backend().createUser(QStringLiteral("luis@mail.com"), kPassword).id;
        // Keeps only the new profile's id, as a JSON value, so it can be written into profile_id
        // and like rows as the backend returned it.
        otherProfile = f.backend()
                           .insertRow(kCatalogue, QStringLiteral("cuenta_perfiles"), {{"user_id", otherUser}, {"nombre", "Luis"}})
                           .value("id");
    }
    // Stamps the other account's user_id and profile_id onto any values before inserting. An
    // insert error is only logged, and the returned object may then lack an "id", which a later
    // check will trip over.
    QJsonObject row(QJsonObject values) {
        ensureOther();
        values.insert("user_id", otherUser);
        values.insert("profile_id", otherProfile);
        QString error;
        const QJsonObject out = f.backend().insertRow(kCatalogue, kChat, values, &error);
        if (!error.isEmpty()) qWarning("insert failed: %s", qPrintable(error));
        return out;
    }
    // A null `parent` makes a top-level message; passing another row's id makes a reply to it.
    // `likes` seeds likes_count directly in the row.
    QJsonObject post(const QString& text, int minute, const QJsonValue& parent = QJsonValue(), int likes = 0,
                     const QString& name = QStringLiteral("Luis")) {
        return row({{"user_name", name}, {"mensaje", text}, {"parent_id", parent}, {"likes_count", likes},
                    {"created_at", stamp(minute)}});
    }
    void openScreen() {
        // The movies provider is checked twice, around a short wait, so a load that starts just
        // after the first one ends is waited for as well before the log is cleared.
        QVERIFY(testasync::until([&] { return !f.root->moviesProvider().isLoading; }));
        QTest::qWait(50);
        QVERIFY(testasync::until([&] { return !f.root->moviesProvider().isLoading; }));
        // Clearing here means requestsTo counts only the requests the screen itself sends from now
        // on.
        f.backend().clearRequestLog();
        screen = f.open<ChatScreen>(new ChatScreen(f.root->moviesProvider(), f.root->favoritesProvider(), f.auth()));
        // The screen must have stopped loading and sent at least one chat request, so a screen
        // that has not started yet does not pass as loaded.
        QVERIFY(testasync::until([&] { return !screen->isLoading() && !f.backend().requestsTo(kChatPath).isEmpty(); }));
        // Rows posted by a slot after this point reach the screen only through the subscribed
        // channel, so the slot waits for Subscribed before it returns.
        QVERIFY(testasync::until([&] { return screen->chatChannel() && screen->chatChannel()->status() == backend::ChannelStatus::Subscribed; }));
    }
    // Opens the referenced movie `id` on a fresh chat while its lookup never
    // answers (it times out after 400 ms): the spinner dialog shows.
    // `opened` turns true if a details page opens.
    void openStalledTitle(const QString& id, bool* opened) {
        // A guest setup: no signed-in account, so liking or sending is not involved.
        f.setUp();
        // With both timeouts at 400 ms the stalled lookup fails within the slots' waits; cleanup
        // restores the defaults.
        ApiService::setRequestTimeouts(std::chrono::milliseconds(400), std::chrono::milliseconds(400));
        openScreen();
        // The fault is set after openScreen, so only the title lookup stalls and the screen's own
        // load is untouched.
        f.backend().setFault(QStringLiteral("/catalogue/rest/v1/premium_movies"), testbackend::Fault::neverAnswer());
        // Replaces the real details opener, so an opened title only sets the flag. The lambda
        // copies the pointer, which must outlive the slot's waits.
        details_opener::setOpener([opened](QWidget*, const MoviePtr&, const QString&) { *opened = true; });
        screen->openDetails(id, QStringLiteral("movie"));
        // The top modal is the spinner dialog that openDetails shows while it waits.
        QVERIFY(f.nav().topModal());
    }
    QStringList shownTexts() {
        QStringList out;
        // Top-level messages only, in the screen's order; replies are kept separately in
        // replies().
        for (const chat::ChatRow& r : screen->messages()) out << r.value("mensaje").toString();
        return out;
    }
    ChatListView* view() { return screen->messageList()->view(); }
    ChatMessageModel* model() { return screen->messageList()->messageModel(); }
    // A click where the list paints a control of the message `id`.
    bool clickControl(const QString& id, chatlist::Hit hit) {
        const int row = model()->rowOf(id);
        if (row < 0) return false;
        view()->scrollTo(model()->index(row));
        // Lets the scroll take effect, so controlRect reports the item's position after scrolling
        // rather than before.
        QCoreApplication::processEvents();
        const QRect r = screen->messageList()->controlRect(row, hit);
        // An empty rect means the item paints no such control, for example a card control on a
        // message without a card.
        if (r.isEmpty() || !view()->viewport()->rect().contains(r.center())) return false;
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, r.center());
        return true;
    }
    void clickLike(const QString& id) { QVERIFY(clickControl(id, {chatlist::Control::Like})); }
    // The like count the list item says.
    int countShown(const QString& id) {
        const int row = model()->rowOf(id);
        if (row < 0) return -1;
        const QString name = model()->index(row).data(Qt::AccessibleTextRole).toString();
        const QStringList parts = name.split(QStringLiteral(", "));
        return parts.size() >= 2 ? parts[parts.size() - 2].section(QLatin1Char(' '), 0, 0).toInt() : -1;
    }
    // The button over the current item's control named `name`.
    QToolButton* controlButton(const QString& name) {
        // The list places its buttons over the current item through queued work, so events are
        // processed before the buttons are searched.
        QCoreApplication::processEvents();
        // The first button whose accessible name matches exactly is returned. Reply-level buttons
        // carry longer names such as "Me gusta: Eva: sí", so they are never matched by the plain
        // "Me gusta".
        for (QToolButton* b : screen->messageList()->controlButtons())
            if (b->accessibleName() == name) return b;
        return nullptr;
    }
    // Reads the count the screen holds in its rows, top-level first and then replies, unlike
    // countShown, which reads what the list item says. It returns -1 when the id is in neither
    // list.
    int countOf(const QString& id) {
        for (const chat::ChatRow& r : screen->messages())
            if (chat::idText(r.value("id")) == id) return chat::likesCount(r);
        for (const chat::ChatRow& r : screen->replies())
            if (chat::idText(r.value("id")) == id) return chat::likesCount(r);
        return -1;
    }

private slots:
    // The backend starts once for the whole suite, and a failure here stops every slot.
    void initTestCase() { QVERIFY(f.startOnce()); }
    void cleanup() {
        // An empty opener undoes the replacement made by slots that catch opened titles.
        details_opener::setOpener({});
        // Puts back the timeouts that openStalledTitle shortened to 400 ms.
        ApiService::setRequestTimeouts(ApiService::kRequestTimeout, ApiService::kUpdateCheckTimeout);
        f.tearDown();
        otherUser.clear();
    }

    // Seeds 61 top-level rows (m0 to m59 and "tarde") and one reply, so the first page of 50 must
    // drop the oldest eleven.
    void latestPageQueriesAndOrder() {
        f.setUp();
        for (int i = 0; i < 60; ++i) post(QStringLiteral("m%1").arg(i), i);
        const QJsonObject last = post(QStringLiteral("tarde"), 100);
        post(QStringLiteral("respuesta"), 101, last.value("id"));
        openScreen();
        // The 50 newest top-level rows are m11 to m59 (49 rows) plus "tarde". The newest are
        // requested first, yet the list shows them oldest first.
        QCOMPARE(screen->messages().size(), 50);
        QCOMPARE(shownTexts().first(), QStringLiteral("m11"));
        QCOMPARE(shownTexts().last(), QStringLiteral("tarde"));
        // The reply is not one of the 50; it arrives through the second request, which asks for
        // replies whose parent is in the page's ids.
        QCOMPARE(screen->replies().size(), 1);
        const auto requests = f.backend().requestsTo(kChatPath);
        // Exactly two requests: the page and its replies. A guest causes no third, likes request.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].queryValue("parent_id"), QStringLiteral("is.null"));
        QCOMPARE(requests[0].queryValue("order"), QStringLiteral("created_at.desc.nullslast"));
        QCOMPARE(requests[0].queryValue("limit"), QStringLiteral("50"));
        QVERIFY(requests[1].queryValue("parent_id").startsWith(QStringLiteral("in.(")));
        QCOMPARE(requests[1].queryValue("order"), QStringLiteral("created_at.asc"));
        // A guest: no likes lookup.
        QVERIFY(f.backend().requestsTo(kLikesPath).isEmpty());
        // The newest message is scrolled into view.
        QScrollBar* bar = view()->verticalScrollBar();
        QVERIFY(testasync::until([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 3000));
    }

    // The shell's chat page runs from the shell's start: it loads and
    // subscribes while its tab was never shown, and what is posted then
    // arrives in the background.
    void shellChatRunsWithTheTabNeverShown() {
        // Thirty top-level rows, so the shell's chat page has something to load before it is ever
        // shown.
        f.setUp();
        for (int i = 0; i < 29; ++i) post(QStringLiteral("m%1").arg(i), i);
        post(QStringLiteral("antes"), 30);
        QVERIFY(testasync::until([&] { return !f.root->moviesProvider().isLoading; }));
        f.backend().clearRequestLog();
        // Counted before the shell opens, so the check can demand exactly one new channel, the
        // chat's.
        const int channelsBefore = f.backend().realtimeChannelCount();
        QElapsedTimer clock;
        clock.start();
        auto* shell = f.open<HomeScreen>(routes::homeShell());
        QVERIFY(shell);
        QVERIFY(testasync::until([&] { return shell->isPageBuilt(5); }, 5000));
        // The slot reaches the chat through the page at index 5 of the shell, the index it later
        // selects with selectTab.
        auto* chat = qobject_cast<ChatScreen*>(shell->page(5));
        QVERIFY(chat);
        QVERIFY(testasync::until([&] { return !f.backend().requestsTo(kChatPath).isEmpty(); }, 5000));
        QVERIFY(testasync::until([&] { return f.backend().realtimeChannelCount() == channelsBefore + 1; }, 5000));
        QVERIFY(testasync::until([&] { return chat->chatChannel() &&
                                              chat->chatChannel()->status() == backend::ChannelStatus::Subscribed; }, 5000));
        QVERIFY(testasync::until([&] { return chat->messages().size() == 30; }, 5000));
        qInfo("chat loaded and subscribed %lld ms after the shell", clock.elapsed());
        // The whole path, from opening the shell to a loaded and subscribed chat, must take under
        // 5 s.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Posted while the chat tab is still hidden, so it can only arrive in the background over
        // the realtime channel.
        post(QStringLiteral("después"), 31);
        QVERIFY(testasync::until([&] { return chat->messages().size() == 31; }, 5000));
        QCOMPARE(chat->messages().last().value("mensaje").toString(), QStringLiteral("después"));
        // The shell is still on its first tab and the chat widget is hidden, which shows the load
        // and the insert happened with the tab never shown.
        QCOMPARE(shell->currentIndex(), 0);
        QVERIFY(!chat->isVisible());
        // The first visit shows the messages, not a spinner, with no second load.
        f.backend().clearRequestLog();
        shell->selectTab(5);
        f.settle();
        QVERIFY(chat->isVisible());
        QVERIFY(!chat->isLoading());
        QVERIFY(f.backend().requestsTo(kChatPath).isEmpty());
        QCOMPARE(chat->messageList()->messageModel()->rowCount(), 31);
        // The newest message is in view.
        QScrollBar* bar = chat->messageList()->view()->verticalScrollBar();
        QVERIFY(testasync::until([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 3000));
    }

    // A guest with an empty table: there are no ids to ask replies for and no profile to ask likes
    // for, so the page request is the only one.
    void emptyChatSendsOneRequest() {
        f.setUp();
        openScreen();
        QCOMPARE(f.backend().requestsTo(kChatPath).size(), 1);
        QVERIFY(f.backend().requestsTo(kLikesPath).isEmpty());
        QVERIFY(screen->messages().isEmpty());
    }

    void popularSortSwitchAndLikes() {
        signedIn();
        // Seeds likes_count 3, 0, 1 and none. The like row for "dos" is what raises its count to 1
        // on the server.
        const QJsonObject a = post("uno", 1, QJsonValue(), 3);
        const QJsonObject b = post("dos", 2, QJsonValue(), 0);
        post("tres", 3, QJsonValue(), 1);
        post("cero", 4);
        f.backend().insertRow(kCatalogue, QStringLiteral("recomendaciones_likes"),
                              {{"recomendacion_id", chat::idText(b.value("id"))}, {"profile_id", profileIdText(profile)}});
        openScreen();
        // One likes lookup, filtered to the active profile's id with an "eq." prefix.
        QCOMPARE(f.backend().requestsTo(kLikesPath).size(), 1);
        QCOMPARE(f.backend().requestsTo(kLikesPath)[0].queryValue("profile_id"), QStringLiteral("eq.") + profileIdText(profile));
        QCOMPARE(screen->likedIds(), QStringList{chat::idText(b.value("id"))});
        f.backend().clearRequestLog();
        click(screen->findChild<QPushButton*>(QStringLiteral("sortPopular")));
        // Switching sort empties the list at once, before the new page arrives, while the liked
        // ids survive the switch.
        QVERIFY(screen->messages().isEmpty());
        QCOMPARE(screen->likedIds().size(), 1);
        QVERIFY(testasync::until([&] { return !screen->isLoading(); }));
        // Most liked first; ties newer first (the like row made "dos" 1).
        QCOMPARE(shownTexts(), (QStringList{"uno", "tres", "dos"}));
        const auto request = f.backend().requestsTo(kChatPath).first();
        QCOMPARE(request.queryValue("likes_count"), QStringLiteral("gt.0"));
        QCOMPARE(request.queryValue("order"), QStringLiteral("likes_count.desc.nullslast,created_at.desc.nullslast"));
        // The current pill is filled red, with rounded ends (its corners stay dark).
        auto* pill = screen->findChild<QPushButton*>(QStringLiteral("sortPopular"));
        QVERIFY(pill->isChecked() && !screen->findChild<QPushButton*>(QStringLiteral("sortLatest"))->isChecked());
        const QImage look = pill->grab().toImage();
        // The pixel near the bottom middle of the checked pill must have exactly this red value,
        // while the pixels near its corners stay below 0x80 because the pill's ends are rounded
        // and the corners are not filled.
        QCOMPARE(look.pixelColor(look.width() / 2, look.height() - 3).red(), 0xF4);
        QVERIFY(look.pixelColor(1, 1).red() < 0x80);
        QVERIFY(look.pixelColor(look.width() - 2, look.height() - 2).red() < 0x80);
        // Tapping the current pill does nothing.
        f.backend().clearRequestLog();
        // The pill that is already checked: the request log must stay empty after the click.
        click(screen->findChild<QPushButton*>(QStringLiteral("sortPopular")));
        QTest::qWait(100);
        QVERIFY(f.backend().requestsTo(kChatPath).isEmpty());
        Q_UNUSED(a);
    }

    void realtimeMerge() {
        f.setUp();
        const QJsonObject first = post("primero", 1);
        openScreen();
        // From another signed-in client.
        const QJsonObject second = post("segundo", 2);
        QVERIFY(testasync::until([&] { return screen->messages().size() == 2; }));
        QCOMPARE(model()->rowCount(), 2);
        // The same event twice, and a malformed one: the list holds it once.
        QJsonObject rec = second;
        f.backend().publishRealtimeRaw(kChat, {{"type", "INSERT"}, {"schema", "public"}, {"table", kChat}, {"record", rec}});
        QJsonObject bad = rec;
        // A new id but a non-numeric likes_count. It would show as another "segundo" if it were
        // accepted, so the later order check also proves it was dropped.
        bad.insert("id", 777);
        bad.insert("likes_count", "muchos");
        f.backend().publishRealtimeRaw(kChat, {{"type", "INSERT"}, {"schema", "public"}, {"table", kChat}, {"record", bad}});
        // A record without an id is dropped as well.
        f.backend().publishRealtimeRaw(kChat, {{"type", "INSERT"}, {"schema", "public"}, {"table", kChat},
                                               {"record", QJsonObject{{"mensaje", "sin id"}}}});
        const QJsonObject third = post("tercero", 3);
        QVERIFY(testasync::until([&] { return screen->messages().size() == 3; }));
        // The short wait gives a late or duplicate event time to land before the order is
        // compared.
        QTest::qWait(100);
        QCOMPARE(shownTexts(), (QStringList{"primero", "segundo", "tercero"}));
        // An update replaces in place.
        QJsonObject changed = first;
        changed.insert("mensaje", "editado");
        // An UPDATE for a row the list already holds changes its text in place, so the first
        // position now shows "editado".
        f.backend().publishRealtimeRaw(kChat, {{"type", "UPDATE"}, {"schema", "public"}, {"table", kChat}, {"record", changed}});
        QVERIFY(testasync::until([&] { return shownTexts().first() == QStringLiteral("editado"); }));
        // An update of an unknown top-level row is ignored; of an unknown reply, appended.
        f.backend().publishRealtimeRaw(kChat, {{"type", "UPDATE"}, {"schema", "public"}, {"table", kChat},
                                               {"record", QJsonObject{{"id", 5000}, {"mensaje", "fuera"}, {"parent_id", QJsonValue()}}}});
        f.backend().publishRealtimeRaw(kChat, {{"type", "UPDATE"}, {"schema", "public"}, {"table", kChat},
                                               {"record", QJsonObject{{"id", 5001}, {"mensaje", "resp"}, {"parent_id", first.value("id")}}}});
        QVERIFY(testasync::until([&] { return screen->replies().size() == 1; }));
        // The message's item now holds the reply, and its height grew with it.
        QVERIFY(model()->index(0).data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(", 1 respuesta")));
        // The item's painted height must catch up with the delegate's new layout, which now
        // includes the reply.
        QVERIFY(testasync::until([&] { return view()->visualRect(model()->index(0)).height() ==
                                              view()->messageDelegate()->layoutOf(0).height; }));
        QCOMPARE(view()->messageDelegate()->layoutOf(0).replies.size(), 1);
        QCOMPARE(screen->messages().size(), 3);
        Q_UNUSED(third);
    }

    void markupIsShownLiterally() {
        f.setUp();
        // Author and text hold markup and the avatar is off-host. The second row's avatar path is
        // the one the loader must fetch.
        const QJsonObject m = row({{"user_name", "<i>Eva</i>"}, {"mensaje", "<b>x</b><img src=/etc/x>"},
                                   {"avatar_url", "@evil.example/x.png"}, {"created_at", stamp(1)}});
        row({{"user_name", "Eva"}, {"mensaje", "hola"}, {"avatar_url", "/avatars/eva-unica.png"}, {"created_at", stamp(2)}});
        // One long word: wrapped inside the item, not past its edge.
        row({{"user_name", "Eva"}, {"mensaje", QString(3000, QLatin1Char('x'))}, {"created_at", stamp(3)}});
        openScreen();
        const QModelIndex item = model()->index(0);
        // The display data is the raw string, so the markup is shown as text and not rendered.
        QCOMPARE(item.data(Qt::DisplayRole).toString(), QStringLiteral("<b>x</b><img src=/etc/x>"));
        const auto& longOne = view()->messageDelegate()->layoutOf(2);
        // The bubble ends inside the item's width and grows taller than 100 px, so the long word
        // wrapped rather than overflowing.
        QVERIFY(longOne.bubble.right() < view()->visualRect(model()->index(2)).width());
        QVERIFY(longOne.bubble.height() > 100);
        QCOMPARE(item.data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("<i>Eva</i>: <b>x</b><img src=/etc/x>, 0 me gusta, 0 respuestas"));
        // What a screen reader reads is the same text.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view());
        QVERIFY(list && list->childCount() >= 1);
        QCOMPARE(list->child(0)->text(QAccessible::Name), item.data(Qt::AccessibleTextRole).toString());
        // Avatars are asked of the backend's own host only: the hostile one
        // falls back to the default avatar, the plain one is fetched.
        ui::ImageLoader loader;
        QStringList asked;
        connect(&loader, &ui::ImageLoader::requestStarted, &loader, [&](const QUrl& u) { asked << u.toString(); });
        view()->messageDelegate()->setLoader(&loader);
        // Forgetting the cached layouts and clearing the pixmap cache forces the repaint to ask
        // for avatars again instead of reusing pixmaps.
        view()->messageDelegate()->forget();
        QPixmapCache::clear();
        view()->viewport()->repaint();
        QVERIFY(testasync::until([&] { return asked.filter(QStringLiteral("eva-unica.png")).size() == 1; }, 3000));
        // Every requested URL has the backend's own host, so the off-host avatar was never
        // requested from its own host.
        for (const QString& u : asked) QCOMPARE(QUrl(u).host(), QUrl(f.backend().webUrl()).host());
        // The loader is a local, so the delegate must stop using it before the slot returns.
        view()->messageDelegate()->setLoader(nullptr);
        Q_UNUSED(m);
    }

    void sendKeepsKeyOrderAndRawParent() {
        signedIn();
        const QJsonObject parent = post("pregunta", 1);
        openScreen();
        // Gives the suggestion search a title whose name matches "@mat".
        f.root->moviesProvider().movieList = {Movie::create({.id = "42", .titulo = "Matrix", .type = "movie"})};
        QVERIFY(clickControl(chat::idText(parent.value("id")), {chatlist::Control::Reply}));
        QVERIFY(screen->replyingTo());
        QCOMPARE(screen->messageField()->placeholderText(), QStringLiteral("Escribe tu respuesta a @Luis..."));
        // Two spaces before the mention. After the suggestion is picked the field holds "mira "
        // and the body sends "mira", so the text is trimmed on send.
        type(screen->messageField(), QStringLiteral("mira  @mat"));
        QVERIFY(screen->showSuggestions());
        // Picking a suggestion removes the typed mention from the field and attaches the title
        // instead.
        screen->pickSuggestion(screen->suggestions().first());
        QCOMPARE(screen->messageField()->text(), QStringLiteral("mira "));
        QVERIFY(screen->attachedContent());
        // The strip sits directly on the field's row, under the attachment bar.
        QCoreApplication::processEvents();
        auto* strip = screen->findChild<QWidget*>(QStringLiteral("replyStrip"));
        auto* bar = screen->findChild<QWidget*>(QStringLiteral("chatAttachment"));
        // The strip's top must equal the attachment bar's bottom, and the strip must end 8 px
        // above the field's top.
        QCOMPARE(bar->mapTo(screen, QPoint(0, bar->height())).y(), strip->mapTo(screen, QPoint()).y());
        QCOMPARE(strip->mapTo(screen, QPoint(0, strip->height())).y(), screen->messageField()->mapTo(screen, QPoint()).y() - 8);
        QVERIFY(strip->height() <= 40);
        saveShot(f.root.get(), QStringLiteral("chat_screen_replying"));
        // Enter does not send.
        QTest::keyClick(screen->messageField(), Qt::Key_Return);
        QTest::qWait(50);
        auto* send = screen->findChild<QPushButton*>(QStringLiteral("sendButton"));
        click(send);
        // A second click while the first send is in flight must not create a second row.
        click(send);  // a double click: one row
        QVERIFY(testasync::until([&] { return screen->messages().size() == 1 && screen->replies().size() == 1; }));
        QTest::qWait(200);
        // Collects only the POSTs to the chat path; the GETs of the earlier page load are skipped.
        const auto posts = [&] {
            QList<testbackend::LoggedRequest> out;
            for (const auto& r : f.backend().requestsTo(kChatPath))
                if (r.method == "POST") out << r;
            return out;
        }();
        QCOMPARE(posts.size(), 1);
        const QByteArray body = posts[0].body;
        QStringList keys;
        for (const char* k : {"user_id", "profile_id", "user_name", "avatar_url", "mensaje", "referenced_content_id",
                              "referenced_content_type", "parent_id"})
            keys << QString::fromLatin1(k);
        qsizetype at = -1;
        // Each key must be found later in the body than the one before. A missing key gives -1,
        // which fails the check at that key.
        for (const QString& k : keys) {
            const qsizetype next = body.indexOf("\"" + k.toUtf8() + "\":");
            QVERIFY2(next > at, qPrintable(k));
            at = next;
        }
        // parent_id comes last in the object and carries the parent's id as a raw integer, not as
        // a string.
        QVERIFY(body.contains("\"parent_id\":" + QByteArray::number(parent.value("id").toInteger()) + "}"));
        QVERIFY(body.contains("\"mensaje\":\"mira\""));
        QVERIFY(body.contains("\"referenced_content_id\":\"42\""));
        QVERIFY(!screen->attachedContent());
        QVERIFY(!screen->replyingTo());
    }

    void failedSendRestoresTextReplyAndAttachment() {
        signedIn();
        const QJsonObject parent = post("pregunta", 1);
        openScreen();
        screen->startReply(parent);
        type(screen->messageField(), QStringLiteral("hola"));
        // Only the next POST to the chat path fails with status 500.
        f.backend().setFault(kChatPath, testbackend::Fault::withStatus(500), 1, "POST");
        click(screen->findChild<QPushButton*>(QStringLiteral("sendButton")));
        QVERIFY(testasync::until([&] { return f.snackText().startsWith(QStringLiteral("Error al enviar: ")); }));
        // After the failure the text and the reply target are put back and sending has ended, so
        // the user can try again.
        QCOMPARE(screen->messageField()->text(), QStringLiteral("hola"));
        QVERIFY(screen->replyingTo());
        QVERIFY(!screen->isSending());
        // Blanks only, nothing attached: nothing is sent, the blanks stay.
        type(screen->messageField(), QStringLiteral("   "));
        f.backend().clearRequestLog();
        click(screen->findChild<QPushButton*>(QStringLiteral("sendButton")));
        QTest::qWait(100);
        QVERIFY(f.backend().requestsTo(kChatPath).isEmpty());
        QCOMPARE(screen->messageField()->text(), QStringLiteral("   "));
    }

    void likesFollowTheServer() {
        signedIn();
        // A row with no likes_count, so its count starts out null.
        const QJsonObject m = row({{"mensaje", "x"}});
        const QString id = chat::idText(m.value("id"));
        openScreen();
        // Refused by the server: undone exactly (null stays null, shown as 0).
        f.backend().setFault(kLikesPath, testbackend::Fault::withStatus(403), 1, "POST");
        clickLike(id);
        // The count rises to 1 at once, before the server answers, and drops back to 0 once the
        // refusal arrives.
        QCOMPARE(countShown(id), 1);
        QVERIFY(testasync::until([&] { return f.snackText() == QStringLiteral("Error al registrar reacción"); }));
        QCOMPARE(countShown(id), 0);
        // The stored value is read with toInt, so both a null and a 0 read as 0 here.
        QCOMPARE(screen->messages().first().value("likes_count").toInt(), 0);
        QVERIFY(screen->likedIds().isEmpty());
        // Like: two quick taps send one request; the server's count arrives.
        f.backend().clearRequestLog();
        clickLike(id);
        // Two taps in a row send one request, which the check after the wait confirms.
        clickLike(id);
        QVERIFY(testasync::until([&] { return !f.backend().rows(kCatalogue, "recomendaciones_likes", "select=*").isEmpty(); }));
        // The wait leaves time for a second request, which must not appear in the log.
        QTest::qWait(200);
        QCOMPARE(f.backend().requestsTo(kLikesPath).size(), 1);
        QCOMPARE(screen->likedIds(), QStringList{id});
        QCOMPARE(countOf(id), 1);
        // Unlike: the row goes and the count follows.
        clickLike(id);
        QVERIFY(testasync::until([&] { return f.backend().rows(kCatalogue, "recomendaciones_likes", "select=*").isEmpty(); }));
        QVERIFY(testasync::until([&] { return countOf(id) == 0 && countShown(id) == 0; }));
        QVERIFY(screen->likedIds().isEmpty());
    }

    // A message that arrives by realtime while a load waits for its last
    // answer (the likes, held by the server) is in the list when the load
    // lands, where the list's order puts it.
    void insertDuringALoadIsKept() {
        signedIn();
        post("viejo", 1);
        // Only the first likes GET is held for 1500 ms, so the screen's load stops at its last
        // step.
        f.backend().setFault(kLikesPath, testbackend::Fault::delay(1500), 1, "GET");
        QVERIFY(testasync::until([&] { return !f.root->moviesProvider().isLoading; }));
        // The screen is opened directly rather than through openScreen, which would wait for the
        // held load to end.
        screen = f.open<ChatScreen>(new ChatScreen(f.root->moviesProvider(), f.root->favoritesProvider(), f.auth()));
        QVERIFY(testasync::until([&] { return screen->chatChannel() && screen->chatChannel()->status() == backend::ChannelStatus::Subscribed; }));
        // Once the likes request is logged the load is known to be waiting on it; isLoading
        // confirms the load has not ended.
        QVERIFY(testasync::until([&] { return !f.backend().requestsTo(kLikesPath).isEmpty(); }));
        QVERIFY(screen->isLoading());
        // Another client writes while the likes query is held.
        const QJsonObject fresh = post("nuevo", 2);
        const QJsonObject reply = post("respuesta", 3, fresh.value("id"));
        // The new message and its reply show through realtime while the load is still pending.
        QVERIFY(testasync::until([&] { return shownTexts().contains("nuevo") && !screen->replies().isEmpty(); }));
        QVERIFY(screen->isLoading());
        QVERIFY(testasync::until([&] { return !screen->isLoading(); }, 5000));
        // When the load lands, "nuevo" is still in the list, after "viejo" as created_at orders
        // them, and the reply stays attached.
        QCOMPARE(shownTexts(), (QStringList{"viejo", "nuevo"}));
        QCOMPARE(screen->replies().size(), 1);
        QCOMPARE(chat::idText(screen->replies().first().value("id")), chat::idText(reply.value("id")));
        // The model groups the reply under row 1, the "nuevo" message.
        QCOMPARE(model()->repliesOf(1).size(), 1);
    }

    // The hearts are the active profile's: another profile's likes are read
    // when it becomes active, and none show without a profile.
    void likesFollowTheActiveProfile() {
        auto store = f.signedInStore(QStringLiteral("ana@mail.com"), &userId);
        // Two profiles on the same account. Each likes a different message below, so switching
        // profiles changes which hearts show.
        const QJsonObject ana = f.backend().insertRow(kCatalogue, QStringLiteral("cuenta_perfiles"),
                                                      {{"user_id", userId}, {"nombre", "Ana"}});
        const QJsonObject beto = f.backend().insertRow(kCatalogue, QStringLiteral("cuenta_perfiles"),
                                                       {{"user_id", userId}, {"nombre", "Beto"}});
        f.setUp(store);
        QVERIFY(testasync::until([&] { return f.auth().profiles().size() == 2; }));
        const auto profileNamed = [&](const QString& name) {
            for (const ProfileRecord& p : f.auth().profiles())
                if (p.value("nombre").toString() == name) return p;
            return ProfileRecord{};
        };
        testasync::wait(f.auth().selectProfile(profileNamed("Ana")));
        const QString m1 = chat::idText(post("uno", 1).value("id"));
        const QString m2 = chat::idText(post("dos", 2).value("id"));
        // The first message is liked by the first profile and the second by the second profile.
        for (const auto& [message, liker] : {std::pair{m1, ana}, std::pair{m2, beto}})
            f.backend().insertRow(kCatalogue, QStringLiteral("recomendaciones_likes"),
                                  {{"recomendacion_id", message}, {"profile_id", chat::idText(liker.value("id"))}});
        openScreen();
        QCOMPARE(screen->likedIds(), QStringList{m1});
        f.backend().clearRequestLog();
        testasync::wait(f.auth().selectProfile(profileNamed("Beto")));
        // Selecting the second profile makes the screen read that profile's likes again.
        QVERIFY(testasync::until([&] { return screen->likedIds() == QStringList{m2}; }));
        // The likes request carries the second profile's id as its filter.
        QCOMPARE(f.backend().requestsTo(kLikesPath).value(0).queryValue("profile_id"),
                 QStringLiteral("eq.") + chat::idText(beto.value("id")));
        // A tap now is Beto's: his like of "dos" goes.
        clickLike(m2);
        QVERIFY(testasync::until([&] { return f.backend().rows(kCatalogue, "recomendaciones_likes", "select=*").size() == 1; }));
        QCOMPARE(f.backend().rows(kCatalogue, "recomendaciones_likes", "select=*").at(0).toObject().value("recomendacion_id").toString(), m1);
        QVERIFY(testasync::until([&] { return countOf(m2) == 0 && countOf(m1) == 1; }));
        // Signed out: no profile, no hearts.
        testasync::wait(f.auth().logout());
        QVERIFY(testasync::until([&] { return screen->likedIds().isEmpty(); }));
    }

    // A like the server refuses while another viewer's like of the same
    // message arrives: the count ends at the server's.
    void refusedLikeDuringACountUpdate() {
        signedIn();
        ensureOther();
        const QJsonObject m = post("x", 1);
        const QString id = chat::idText(m.value("id"));
        openScreen();
        // The next like POST is refused with 403, but only after 1200 ms, which leaves time for a
        // count change to arrive first.
        f.backend().setFault(kLikesPath, testbackend::Fault::withStatus(403).after(1200), 1, "POST");
        clickLike(id);
        // The optimistic +1 shows at once.
        QCOMPARE(countOf(id), 1);
        QVERIFY(testasync::until([&] { return !f.backend().requestsTo(kLikesPath).isEmpty(); }));
        // While the refused request is pending, the other account's profile likes the same
        // message, so the server's count becomes 1.
        f.backend().insertRow(kCatalogue, QStringLiteral("recomendaciones_likes"),
                              {{"recomendacion_id", id}, {"profile_id", chat::idText(otherProfile)}});
        QVERIFY(testasync::until([&] { return f.snackText() == QStringLiteral("Error al registrar reacción"); }, 5000));
        // Reads the count straight from the backend's table.
        const int server = f.backend().rows(kCatalogue, kChat, QStringLiteral("select=likes_count&id=eq.") + id)
                               .at(0).toObject().value("likes_count").toInt();
        QCOMPARE(server, 1);
        // After the refusal the local count is the server's 1, neither 0 (the tap undone from 1)
        // nor 2 (the other like added to the tap).
        QCOMPARE(countOf(id), server);
        QCOMPARE(countShown(id), server);
        QVERIFY(screen->likedIds().isEmpty());
        // Without a count from the server meanwhile, only the tap's own +1 goes.
        f.backend().setFault(kLikesPath, testbackend::Fault::withStatus(403), 1, "POST");
        clickLike(id);
        // The count goes from 1 to 2 for the tap, then back to 1 when the refusal undoes only that
        // +1.
        QCOMPARE(countOf(id), 2);
        QVERIFY(testasync::until([&] { return countOf(id) == 1; }, 5000));
    }

    void guestLikeAndMyListAskForSignIn() {
        f.setUp();
        // An empty message that only references a title, so its item shows a card and no bubble.
        const QJsonObject m = row({{"mensaje", ""}, {"referenced_content_id", "42"}, {"referenced_content_type", "movie"}});
        const QString id = chat::idText(m.value("id"));
        openScreen();
        f.root->moviesProvider().movieList = {Movie::create({.id = "42", .titulo = "Matrix", .type = "movie"})};
        // The provider's list was replaced directly, so the changed signal is emitted to make the
        // screen resolve the card.
        emit f.root->moviesProvider().changed();
        // A MyList control appears only once the card has found its title.
        QVERIFY(testasync::until([&] { return !screen->messageList()->controlRect(0, {chatlist::Control::MyList}).isEmpty(); }));
        // Index 0 of the input area is the lock card a guest sees.
        QCOMPARE(screen->findChild<QStackedWidget*>(QStringLiteral("chatInputArea"))->currentIndex(), 0);
        // An empty text draws no bubble.
        QVERIFY(view()->messageDelegate()->layoutOf(0).bubble.isNull());
        // A guest's like sends nothing and shows a sign-in snack; the MyList control opens the
        // sign-in screen.
        clickLike(id);
        QCOMPARE(f.snackText(), QStringLiteral("Debes iniciar sesión para reaccionar al chat."));
        QVERIFY(clickControl(id, {chatlist::Control::MyList}));
        f.settle();
        QCOMPARE(f.topName(), QStringLiteral("AuthScreen"));
    }

    void inputAreaFollowsTheAccount() {
        signedIn();
        openScreen();
        auto* area = screen->findChild<QStackedWidget*>(QStringLiteral("chatInputArea"));
        // Index 1 is the message field, shown to a signed-in account with a profile.
        QCOMPARE(area->currentIndex(), 1);
        QCOMPARE(screen->messageField()->placeholderText(), QStringLiteral("Escribe algo... usa @ para recomendar"));
        const chat::ChatRow a{{"id", 1}, {"user_name", "Luis"}, {"mensaje", "uno"}};
        const chat::ChatRow b{{"id", 2}, {"user_name", "Eva"}, {"mensaje", "dos"}};
        // A second startReply replaces the first target; the placeholder and the strip name the
        // second row's author.
        screen->startReply(a);
        screen->startReply(b);
        QCOMPARE(screen->messageField()->placeholderText(), QStringLiteral("Escribe tu respuesta a @Eva..."));
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("replyName"))->text(), QStringLiteral("@Eva "));
        screen->cancelReply();
        QCOMPARE(screen->messageField()->placeholderText(), QStringLiteral("Escribe algo... usa @ para recomendar"));
        // The mention button appends one "@" only.
        type(screen->messageField(), QStringLiteral("hola"));
        // Pressed twice, the mention button appends a single "@".
        screen->pressMentionButton();
        screen->pressMentionButton();
        QCOMPARE(screen->messageField()->text(), QStringLiteral("hola@"));
        // Signed out: the lock card.
        testasync::wait(f.auth().logout());
        QVERIFY(testasync::until([&] { return area->currentIndex() == 0; }));
    }

    void lockCardUntilTheProfileIsKnown() {
        auto store = f.signedInStore(QStringLiteral("ana@mail.com"), &userId);
        f.backend().insertRow(kCatalogue, QStringLiteral("cuenta_perfiles"), {{"user_id", userId}, {"nombre", "Ana"}});
        // The first profile load fails: signed in, no active profile yet.
        f.backend().setFault(QStringLiteral("/catalogue/rest/v1/cuenta_perfiles"), testbackend::Fault::withStatus(500), -1, "GET");
        f.setUp(store);
        // The failed profile request has been made before the screen opens.
        QVERIFY(testasync::until([&] { return !f.backend().requestsTo(QStringLiteral("/catalogue/rest/v1/cuenta_perfiles")).isEmpty(); }));
        openScreen();
        QVERIFY(f.auth().user());
        QVERIFY(!f.auth().activeProfile());
        auto* area = screen->findChild<QStackedWidget*>(QStringLiteral("chatInputArea"));
        QCOMPARE(area->currentIndex(), 0);
        QVERIFY(visibleTexts(area).contains(QStringLiteral("Únete a la conversación")));
        // Nothing is sent without a profile, and the text stays.
        type(screen->messageField(), QStringLiteral("hola"));
        // sendMessage is awaited directly, bypassing the button. With no profile it sends nothing,
        // and the single chat request left is the page load.
        testasync::wait(screen->sendMessage());
        QVERIFY(f.backend().requestsTo(kChatPath).size() == 1);  // the page load only
        QCOMPARE(screen->messageField()->text(), QStringLiteral("hola"));
        // Already signed in, so the sign-in button leads to the profile chooser.
        click(screen->findChild<QPushButton*>(QStringLiteral("chatSignIn")));
        f.settle();
        // Signed in already, the sign-in page hands over to the profile chooser.
        QCOMPARE(f.topName(), QStringLiteral("ProfileSelectionScreen"));
        f.nav().maybePop();
        f.settle();
        // The store learns the profile: the field replaces the card.
        f.backend().clearFaults();
        testasync::wait(f.auth().loadProfiles());
        QVERIFY(f.auth().activeProfile());
        QVERIFY(testasync::until([&] { return area->currentIndex() == 1; }));
    }

    void itemsAndControlsInTheAccessibilityTree() {
        signedIn();
        // A message with 2 likes and one reply, plus a second message that references a title and
        // so carries a card.
        const QJsonObject a = post("hola", 1, QJsonValue(), 2);
        const QJsonObject r = post("sí", 2, a.value("id"), 0, QStringLiteral("Eva"));
        const QJsonObject c = row({{"user_name", "Luis"}, {"mensaje", "mira"}, {"referenced_content_id", "42"},
                                   {"referenced_content_type", "movie"}, {"created_at", stamp(3)}});
        MoviePtr opened;
        // Captures the movie the screen would open; the default opener is put back in cleanup.
        details_opener::setOpener([&](QWidget*, const MoviePtr& m, const QString&) { opened = m; });
        openScreen();
        f.root->moviesProvider().movieList = {Movie::create({.id = "42", .titulo = "Matrix", .type = "movie"})};
        emit f.root->moviesProvider().changed();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view());
        // The list exposes a table interface, which is how selectRow below moves the current item.
        QVERIFY(list && list->tableInterface());
        QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("Luis: hola, 2 me gusta, 1 respuesta"));
        QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("Luis: mira, 0 me gusta, 0 respuestas"));
        // The description goes on with the referenced title and the replies.
        QCOMPARE(list->child(0)->text(QAccessible::Description), QStringLiteral("Eva: sí, 0 me gusta"));
        QCOMPARE(list->child(1)->text(QAccessible::Description), QStringLiteral("Matrix"));
        // Runs the first accessibility action a button offers, as an assistive tool would.
        const auto press = [](QToolButton* b) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(b);
            QVERIFY(i && i->actionInterface() && !i->actionInterface()->actionNames().isEmpty());
            i->actionInterface()->doAction(i->actionInterface()->actionNames().first());
        };
        // Selecting an item through the tree puts its buttons over it.
        list->tableInterface()->selectRow(0);
        // What the suite presses: the item's own action selects it; a like is
        // a check box, the others push buttons.
        QCOMPARE(list->child(0)->role(), QAccessible::ListItem);
        QCOMPARE(list->child(0)->actionInterface()->actionNames().first(), QAccessibleActionInterface::toggleAction());
        QVERIFY(controlButton(QStringLiteral("Me gusta")));
        QAccessibleInterface* likeNode = QAccessible::queryAccessibleInterface(controlButton(QStringLiteral("Me gusta")));
        QCOMPARE(likeNode->role(), QAccessible::CheckBox);
        QCOMPARE(likeNode->actionInterface()->actionNames().first(), QAccessibleActionInterface::toggleAction());
        QCOMPARE(QAccessible::queryAccessibleInterface(controlButton(QStringLiteral("Responder")))->role(), QAccessible::PushButton);
        // The first message's buttons say whose message they act on.
        for (const char* name : {"Me gusta", "Responder"})
            QCOMPARE(QAccessible::queryAccessibleInterface(controlButton(QString::fromUtf8(name)))->text(QAccessible::Description),
                     QStringLiteral("Luis: hola"));
        // The first message has no card, so its buttons include no "VER AHORA".
        QVERIFY(!controlButton(QStringLiteral("VER AHORA")));
        press(controlButton(QStringLiteral("Me gusta")));
        // The message had 2 likes, so a like through the tree makes it 3 and the heart becomes
        // checked.
        QVERIFY(testasync::until([&] { return countOf(chat::idText(a.value("id"))) == 3; }));
        QVERIFY(controlButton(QStringLiteral("Me gusta"))->isChecked());
        // The reply's own like button is named after the reply's author and text.
        press(controlButton(QStringLiteral("Me gusta: Eva: sí")));
        QVERIFY(testasync::until([&] { return screen->likedIds().contains(chat::idText(r.value("id"))); }));
        press(controlButton(QStringLiteral("Responder")));
        QVERIFY(testasync::until([&] { return screen->replyingTo() && chat::sameRow(*screen->replyingTo(), a); }));
        // The card's buttons.
        list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(controlButton(QStringLiteral("VER AHORA")));
        for (const char* name : {"Me gusta", "Responder", "VER AHORA"})
            QCOMPARE(controlButton(QString::fromUtf8(name))->accessibleDescription(), QStringLiteral("Luis: mira"));
        press(controlButton(QStringLiteral("VER AHORA")));
        QVERIFY(testasync::until([&] { return bool(opened); }));
        QCOMPARE(opened->titulo(), std::optional<QString>("Matrix"));
        // A click on the card outside its chips opens the title too.
        opened.reset();
        // A plain click on the card body, not on a chip, also opens the title.
        QVERIFY(clickControl(chat::idText(c.value("id")), {chatlist::Control::Card}));
        QVERIFY(testasync::until([&] { return bool(opened); }));
        press(controlButton(QStringLiteral("MI LISTA")));
        // Adding to the list shows a snack and renames the button to "EN MI LISTA".
        QVERIFY(testasync::until([&] { return f.snackText() == QStringLiteral("Agregado a tu lista"); }));
        QVERIFY(testasync::until([&] { return controlButton(QStringLiteral("EN MI LISTA")) != nullptr; }));
        // From the keyboard: Tab leaves the list for the current item's first button.
        f.root->activateWindow();
        view()->setFocus();
        // Up moves the current item to row 0, so Tab then reaches that item's first button, the
        // like.
        QTest::keyClick(view(), Qt::Key_Up);
        QCOMPARE(view()->currentIndex().row(), 0);
        QTest::keyClick(view(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Me gusta"));
        saveShot(f.root.get(), QStringLiteral("chat_screen_thread"));
        // Every control the screen shows has a name for the tree, the field's
        // mention button included.
        screen->pickSuggestion(f.root->moviesProvider().movieList.first());
        QCoreApplication::processEvents();
        QStringList unnamed;
        int seen = 0;
        for (QWidget* w : screen->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w);
            // Only buttons, line edits and item views count as controls, and only those visible
            // within the screen.
            if (!control || !w->isVisibleTo(screen)) continue;
            ++seen;
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
            if (!node || node->text(QAccessible::Name).isEmpty()) unnamed << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        // At least ten such controls must be found, or the scan would pass without checking much.
        QVERIFY(seen >= 10);  // the bar, pills, list, its buttons, attachment, field, send
    }

    void cardResolution() {
        f.setUp();
        // The referenced id is not in the store when the screen opens, so the card starts
        // unresolved.
        const QJsonObject m = row({{"mensaje", "mira"}, {"referenced_content_id", "77"}, {"referenced_content_type", "premium_movie"}});
        openScreen();
        const auto cardText = [&] { return chat::cardText(model()->card(0).movie, m.value("referenced_content_type").toString()); };
        QVERIFY(!cardText().found);
        // The missing type is shown in upper case.
        QCOMPARE(cardText().missingType, QStringLiteral("PREMIUM_MOVIE"));
        const int smallCard = view()->messageDelegate()->layoutOf(0).card.height();
        // The store learns the title: the full card replaces the small one.
        MoviesProvider& store = f.root->moviesProvider();
        // The store learns a series with that id. The card then resolves to it and shows the
        // series kind, even though the row's type says premium_movie.
        store.premiumSeries = {Movie::create({.id = "77", .titulo = "Dark", .anio = 2017, .type = "premium_series"})};
        emit store.changed();
        QVERIFY(testasync::until([&] { return cardText().found; }));
        QCOMPARE(cardText().kind, QStringLiteral("📺 Serie"));
        // The full card is taller than the small one, and the item's height catches up with the
        // new layout.
        QVERIFY(view()->messageDelegate()->layoutOf(0).card.height() > smallCard);
        QVERIFY(testasync::until([&] { return view()->visualRect(model()->index(0)).height() ==
                                              view()->messageDelegate()->layoutOf(0).height; }));
        saveShot(f.root.get(), QStringLiteral("chat_screen"));
    }

    void stalledTitleFetchClosesTheDialog() {
        bool opened = false;
        // The id contains "&select=x", and it must reach the backend whole, as the value of the id
        // parameter.
        openStalledTitle(QStringLiteral("9&select=x"), &opened);
        QVERIFY(testasync::until([&] { return f.snackText() == QStringLiteral("No se pudo cargar el contenido recomendado."); }, 5000));
        // After the timeout the snack shows and the spinner dialog closes within 2 s.
        QVERIFY(testasync::until([&] { return !f.nav().topModal(); }, 2000));
        QVERIFY(!opened);
        const auto req = f.backend().requestsTo(QStringLiteral("/catalogue/rest/v1/premium_movies"));
        QCOMPARE(req.size(), 1);
        QCOMPARE(req[0].queryValue("id"), QStringLiteral("eq.9&select=x"));
        // A title that exists opens its details page.
        f.backend().clearFaults();
        const QJsonObject row = f.backend().insertRow(kCatalogue, QStringLiteral("premium_movies"), {{"titulo", "Coco"}});
        MoviePtr got;
        details_opener::setOpener([&](QWidget*, const MoviePtr& m, const QString&) { got = m; });
        // Once the fault is cleared, an id that exists opens its page with the screen's type.
        screen->openDetails(QString::number(row.value("id").toInteger()), QStringLiteral("premium_movie"));
        QVERIFY(testasync::until([&] { return bool(got); }));
        QCOMPARE(got->type(), std::optional<QString>("premium_movie"));
    }

    // The page goes while a referenced title is looked up: the spinner
    // dialog over the window goes when the lookup ends.
    void openingDialogGoesWithThePage() {
        bool opened = false;
        openStalledTitle(QStringLiteral("9"), &opened);
        // The screen is deleted while its lookup is still stalled.
        delete screen.data();
        QVERIFY(testasync::until([&] { return !f.backend().requestsTo(QStringLiteral("/catalogue/rest/v1/premium_movies")).isEmpty(); }));
        // The spinner dialog still goes once the lookup ends, even with its page gone.
        QVERIFY(testasync::until([&] { return !f.nav().topModal(); }, 3000));
        QVERIFY(!opened);
        // No snack is shown for a page that no longer exists.
        QCOMPARE(f.snackText(), QString());
    }

    // Long texts end in "…" inside their place: the attached title, and the
    // reply strip's name and quote, cut again as the window's width changes.
    void longTextsEndInAnEllipsis() {
        signedIn();
        const QString quote = QStringLiteral("Una recomendación larguísima sobre ") + QString(40, QLatin1Char('x')) +
                              QStringLiteral(" que sigue y sigue hasta el final del mundo y más allá todavía");
        const QJsonObject parent = post(quote, 1);
        openScreen();
        // A fixed width, so the cuts below are measured against a known window.
        f.root->resize(700, 800);
        f.settle();
        // A label fits when its text's width is within its contents rect and its right edge lies
        // inside the window.
        const auto fits = [](QLabel* l) {
            return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width() &&
                   l->mapTo(l->window(), QPoint(l->width(), 0)).x() <= l->window()->width();
        };
        const QString longTitle = QStringLiteral("La increíble y nunca bien ponderada historia de ") + QString(60, QLatin1Char('z'));
        f.root->moviesProvider().movieList = {Movie::create({.id = "42", .titulo = longTitle, .type = "movie"})};
        screen->pickSuggestion(f.root->moviesProvider().movieList.first());
        QCoreApplication::processEvents();
        auto* title = screen->findChild<QLabel*>(QStringLiteral("attachedTitle"));
        QVERIFY(title);
        QVERIFY(testasync::until([&] { return title->text().endsWith(QStringLiteral("…")); }, 2000));
        QVERIFY(fits(title));
        // The label shows the cut text while its accessible name keeps the full title.
        QCOMPARE(title->accessibleName(), longTitle);

        screen->startReply(parent);
        QCoreApplication::processEvents();
        auto* name = screen->findChild<QLabel*>(QStringLiteral("replyName"));
        auto* text = screen->findChild<QLabel*>(QStringLiteral("replyText"));
        QVERIFY(testasync::until([&] { return text->text().endsWith(QStringLiteral("…")); }, 2000));
        // The handle of a short name is not cut; only the quote ends in "…".
        QCOMPARE(name->text(), QStringLiteral("@Luis "));
        QVERIFY(fits(text));
        // The accessible name keeps the whole quote, wrapped in quotes after a colon.
        QCOMPARE(text->accessibleName(), QStringLiteral(": \"") + quote + QLatin1Char('"'));
        // A wider window shows more of the quote, a narrower one less.
        const qsizetype narrow = text->text().size();
        f.root->resize(1100, 800);
        // A wider window must show more than 20 extra characters of the quote, and a narrower one
        // fewer than before.
        QVERIFY(testasync::until([&] { return text->text().size() > narrow + 20; }, 2000));
        QVERIFY(fits(text));
        f.root->resize(520, 800);
        QVERIFY(testasync::until([&] { return text->text().size() < narrow; }, 2000));
        QVERIFY(fits(text));
        saveShot(f.root.get(), QStringLiteral("chat_screen_long_texts"));
        // A name too long for the strip is cut too.
        const chat::ChatRow longName{{"id", 99}, {"user_name", QString(120, QLatin1Char('N'))}, {"mensaje", "hola"}};
        screen->startReply(longName);
        QVERIFY(testasync::until([&] { return name->text().endsWith(QStringLiteral("…")); }, 2000));
        QVERIFY(fits(name));
        // Puts the window back to 1280 wide after the width changes above.
        f.root->resize(1280, 800);
    }

    void overtakenLoadIsDiscarded() {
        f.setUp();
        post("nuevo", 1, QJsonValue(), 0);
        // "popular" is older (minute 0) but has 5 likes, while "nuevo" has none, so the two sorts
        // give different lists.
        post("popular", 0, QJsonValue(), 5);
        openScreen();
        // Only the next chat GET, the popular sort's, is held for 800 ms; the later latest-sort
        // request answers first.
        f.backend().setFault(kChatPath, testbackend::Fault::delay(800), 1, "GET");
        click(screen->findChild<QPushButton*>(QStringLiteral("sortPopular")));
        QTest::qWait(50);
        click(screen->findChild<QPushButton*>(QStringLiteral("sortLatest")));
        QVERIFY(testasync::until([&] { return screen->messages().size() == 2; }));
        // Waits past the held answer, so the stale popular page has arrived before the checks.
        QTest::qWait(1200);
        // Both messages, oldest first, is the latest sort's page. The popular page would hold only
        // "popular", so the late answer was discarded.
        QCOMPARE(shownTexts(), (QStringList{"popular", "nuevo"}));
        QVERIFY(!screen->isLoading());
    }

    void backendRefusesOthersProfiles() {
        signedIn();
        ensureOther();
        // The signed-in account inserts with the other account's profile, then with a null
        // profile; each insert must throw RestError.
        for (const QJsonValue& p : {otherProfile, QJsonValue()}) {
            bool refused = false;
            try {
                testasync::wait(f.client->from(kChat)
                                    .insert(QJsonObject{{"user_id", userId}, {"profile_id", p}, {"mensaje", "x"}})
                                    .execute());
            } catch (const backend::RestError&) {
                refused = true;
            }
            QVERIFY(refused);
        }
        // Neither refused insert left a row behind.
        QVERIFY(f.backend().rows(kCatalogue, kChat).isEmpty());
        // The own profile is accepted.
        testasync::wait(f.client->from(kChat)
                            .insert(QJsonObject{{"user_id", userId}, {"profile_id", profile.value("id")}, {"mensaje", "x"}})
                            .execute());
        QCOMPARE(f.backend().rows(kCatalogue, kChat).size(), 1);
    }

    void insertToPaintLatencyAndBurst() {
        f.setUp();
        openScreen();
        QList<qint64> latencies;
        // Fifteen single inserts, each timed from the insert call to its row in the model plus a
        // forced repaint.
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            const QJsonObject row = post(QStringLiteral("l%1").arg(i), i);
            const QString id = chat::idText(row.value("id"));
            QVERIFY(testasync::until([&] { return model()->rowOf(id) >= 0; }, 3000));
            view()->viewport()->repaint();
            latencies << t.elapsed();
        }
        std::sort(latencies.begin(), latencies.end());
        // With 15 sorted samples, index 7 is the median.
        const qint64 median = latencies.at(latencies.size() / 2);
        qInfo("chat insert to paint: median %lld ms", median);
        QVERIFY2(median < 100, qPrintable(QString::number(median)));

        // 200 inserts within a second from another thread; the UI thread's
        // longest stall is measured by a 16 ms timer.
        qint64 worst = 0;
        QElapsedTimer frame;
        frame.start();
        QTimer tick;
        tick.setInterval(16);
        // restart returns the time since the last tick, so `worst` holds the longest gap between
        // ticks of the 16 ms timer.
        connect(&tick, &QTimer::timeout, this, [&] {
            worst = std::max(worst, frame.restart());
        });
        tick.start();
        // post runs on this thread, so the inserts do not use the UI thread whose gaps are
        // measured.
        std::thread writer([this] {
            for (int i = 0; i < 200; ++i) {
                post(QStringLiteral("b%1").arg(i), 200 + i);
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        });
        // Fifteen earlier messages plus 200 from the burst.
        const bool complete = testasync::until([&] { return screen->messages().size() == 215; }, 20000);
        // Joined before the checks, so the thread has finished even if the wait above timed out.
        writer.join();
        QTest::qWait(100);
        tick.stop();
        QVERIFY(complete);
        qInfo("chat burst of 200: longest frame gap %lld ms", worst);
        // A gap also counts the time the machine gave other processes, so on a
        // shared machine it is reported here, not enforced; bench_chat
        // measures the frames themselves.
        if (worst >= 50) qWarning("chat burst: longest frame gap %lld ms is over the 50 ms goal", worst);
        // The burst's minutes start at 200, later than l0 to l14, so b0 to b199 follow the fifteen
        // in insert order at positions 15 to 214.
        for (int i = 0; i < 200; ++i) QCOMPARE(screen->messages().at(15 + i).value("mensaje").toString(), QStringLiteral("b%1").arg(i));
    }
};

REELVANE_TEST_MAIN(chat_screen, TstChatScreen)
#include "tst_chat_screen.moc"
