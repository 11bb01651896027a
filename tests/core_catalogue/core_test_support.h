#pragma once

// Shared by the catalogue and start-up tests: an empty local test backend,
// the configuration that points the three projects at it, and counting of
// captured log lines.

#include "app/config/app_config.h"
#include "testbackend/test_backend.h"
#include "tests/backend/log_capture.h"

namespace coretest {

inline testbackend::TestBackend::Options emptyBackend() {
    testbackend::TestBackend::Options options;
    options.sampleData = false;
    return options;
}

// The three projects and the site of `backend`; the keys are registered as
// secrets for the log check.
inline void useBackend(const testbackend::TestBackend& backend) {
    AppConfig config;
    for (auto [project, slot] : {std::pair{"catalogue", &config.catalogueProject},
                                 std::pair{"comments", &config.commentsProject},
                                 std::pair{"anime", &config.animeProject}}) {
        slot->baseUrl = backend.projectUrl(QString::fromLatin1(project)).toString();
        slot->key = backend.anonKey(QString::fromLatin1(project));
        testlog::secret(slot->key);
    }
    config.siteBaseUrl = backend.siteUrl().toString();
    AppConfig::setCurrent(config);
}

inline int countLines(const QString& fragment) {
    int n = 0;
    for (const QString& line : testlog::lines())
        if (line.contains(fragment)) ++n;
    return n;
}

}  // namespace coretest
