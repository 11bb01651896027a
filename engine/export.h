/*
 * Gives the exported engine symbols default visibility in the shared library.
 */
#pragma once

#define REELVANE_EXPORT __attribute__((visibility("default")))
