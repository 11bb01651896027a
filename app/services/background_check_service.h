#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/config/app_config.h"

class NotificationFacility;

// The new-release check that runs without the application being open: it
// asks the catalogue project for movies created since the last check and
// announces up to three of them. Nothing on this build schedules the task.
namespace BackgroundCheckService {

inline constexpr const char* kTaskName = "reelvane_check_new_releases";
inline constexpr std::chrono::seconds kRequestTimeout{15};
// Without an earlier check, the last day is looked at.
inline constexpr std::chrono::seconds kFirstLookBack{86400};

struct Options {
    BackendProject project;  // the catalogue project
    std::chrono::milliseconds timeout = kRequestTimeout;
    NotificationFacility* facility = nullptr;  // none: the notification service's
};

// Options on the configured catalogue project.
Options defaultOptions();

// The check. Every failure (the time-out too) is logged as
// "BackgroundCheckService error: " and ends it.
QCoro::Task<void> checkAndNotifyNewReleases(Options options);

// What the background-task facility runs for a task name: the check for
// kTaskName, nothing for any other; both answer success.
using TaskHandler = std::function<QCoro::Task<bool>(QString taskName)>;

// The entry point of the background task: the handler it hands to the
// background-task facility (this build has none, so it is only returned).
TaskHandler callbackDispatcher();

}  // namespace BackgroundCheckService
