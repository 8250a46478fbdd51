#pragma once

#include <string>

#include "platform/UrlLoading.h"

namespace zarvel::access {

// The answer given in place of the server's to a request for a host outside the
// whitelist: 401, one header naming the settings key that would let the host in.
class ZVHTTPURLResponse : public platform::UrlResponse {
public:
    static constexpr int kStatusCode = 401;
    static constexpr const char* kAuthenticateHeader = "WWW-Authenticate";
    static constexpr const char* kAuthenticateValue = "Digest realm = \"Zarvel.plist/ExternalHosts\"";
    static constexpr double kRequestTime = 1.0;

    static ZVHTTPURLResponse initWithUnauthorizedURL(std::string url);

    double requestTime = 0.0;
};

}  // namespace zarvel::access
