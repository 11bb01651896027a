#pragma once

// Records what an auth-state listener receives.

#include "backend/auth.h"

#include <QList>

struct Recorder {
    QList<backend::AuthState> states;
    QList<backend::AuthEvent> events() const {
        QList<backend::AuthEvent> out;
        for (const auto& s : states)
            out << s.event;
        return out;
    }
};
