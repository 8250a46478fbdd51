/*
 * Builds the synthetic refusal from the class constants: the given URL, status 401, one
 * WWW-Authenticate header and the fixed request time.
 */
#include "access/ZVHTTPURLResponse.h"

namespace zarvel::access {

ZVHTTPURLResponse ZVHTTPURLResponse::initWithUnauthorizedURL(std::string url)
{
    ZVHTTPURLResponse response;
    response.url = std::move(url);
    response.statusCode = kStatusCode;
    response.headers = {{kAuthenticateHeader, kAuthenticateValue}};
    response.requestTime = kRequestTime;
    return response;
}

}  // namespace zarvel::access
