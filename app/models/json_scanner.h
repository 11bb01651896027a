#pragma once

// A strict, allocation-light reader of JSON text for the paths that read
// large answers without building a QJsonDocument first.
//
// It takes only plain JSON: the number and string grammar of RFC 8259, valid
// UTF-8 without noncharacters, no raw control characters in strings, no
// \u escapes of surrogates, object keys without escapes, nesting up to 64
// levels, blanks only between tokens. Anything else, well-formed or not, is
// "not taken": the method returns false and the caller reads the whole text
// the general way (QJsonDocument), which is also what words the errors. For
// what it takes, the values are exactly those QJsonDocument gives.

#include "app/models/json_values.h"

#include <QByteArrayView>

namespace json {

class Scanner {
public:
    explicit Scanner(QByteArrayView text) : _p(text.data()), _end(text.data() + text.size()) {}

    enum class Step { Item, End, NotTaken };

    // Takes the opening bracket ('[' or '{') of a list or an object.
    bool enter(char open);
    // Between the elements of the list or object entered last: Item when
    // one follows (the ',' before it is taken), End after its closing
    // bracket. `first` is true before the first element.
    Step next(char close, bool first);
    // An object key and the ':' after it. `raw` points into the text.
    bool key(QByteArrayView* raw);
    // A string, number, true, false or null. Lists and objects are not taken.
    bool scalar(RowValue* out);
    // A list of scalars, each handed to `take`. False when an element is
    // not taken or `take` answers false for it.
    template <typename Take>
    bool scalarList(Take take) {
        if (!enter('[')) return false;
        for (bool first = true;; first = false) {
            const Step step = next(']', first);
            if (step == Step::End) return true;
            RowValue item;
            if (step == Step::NotTaken || !scalar(&item) || !take(std::move(item))) return false;
        }
    }
    // Any value, read and checked but kept nowhere.
    bool skip();
    // Only blanks are left.
    bool finish();

    // Peeks at the next token's first character; 0 at the end.
    char peek();

private:
    bool string(QString* out);
    bool number(RowValue* out);
    bool literal(const char* word, int length);
    bool skipValue(int depth);
    bool skipString();

    const char* _p;
    const char* _end;
};

}  // namespace json
