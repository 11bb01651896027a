#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>

namespace testbackend {

// What the sample catalogue is written through (service rights, triggers run).
struct SampleSink {
    std::function<QJsonArray(const QString& project, const QString& table, const QJsonArray& rows)> insert;
    std::function<QString(const QString& email, const QString& password, const QJsonObject& metadata)> createUser;
};

// The Spanish sample catalogue: movies, series with seasons, older titles in
// the comments project, anime, two accounts with profiles, chat, comments and
// the announced version. `base` is the backend's own address (media, pages).
void seedSampleCatalogue(const SampleSink& sink, const QString& base);

// `count` more generated premium_movies rows, for large-catalogue tests.
void generateTitles(const SampleSink& sink, const QString& base, int count, int firstId);
// `count` more generated series (two episodes each) and anime (one episode each).
void generateSeriesAndAnime(const SampleSink& sink, const QString& base, int count, int firstId);

// The sample accounts (documented in the program's --help).
struct SampleAccount {
    const char* email;
    const char* password;
    const char* name;
};
const QList<SampleAccount>& sampleAccounts();

}  // namespace testbackend
