#pragma once

#include <QString>
#include <optional>

// Image address rules: sizes the addresses of the two public image services
// whose addresses carry a size to the width a screen shows them at.
class ImageUtils {
public:
    // A null or empty address gives the configured placeholder image. An
    // address of the movie database's image service gets the size segment
    // that fits `width` (logical pixels); one of the user-content image service
    // gets the size suffix "=s<width>" (800 without a width). Any other
    // address is returned unchanged.
    static QString getHighResImage(const QString& url, std::optional<int> width = std::nullopt);
};
