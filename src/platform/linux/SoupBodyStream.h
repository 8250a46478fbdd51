#pragma once

#include <gio/gio.h>

#include <memory>

#include "platform/UrlLoading.h"

namespace zarvel::platform::linux_backend {

// A new input stream that reads the body as it is sent: head, file (by offset, from its
// start), tail. Each stream keeps its own position, so a redirect that repeats the request
// reads a fresh stream over the same open file. A file that ends early fails the read
// instead of letting the request go out shorter than its stated length.
GInputStream* newStreamedBodyStream(std::shared_ptr<const StreamedBody> body);

}  // namespace zarvel::platform::linux_backend
