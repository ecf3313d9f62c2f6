/*
 * Builds the BSON envelopes of requests, responses and connection errors, so that their field
 * names and status values are set in one place.
 */
#include "net/RPCBodies.h"

#include "bson/BSONObjBuilder.h"
#include "net/Result.h"
#include "utils/InOpenSsl.h"

namespace net {

bson::BSONObj makeRequestBody(std::string_view method, const bson::BSONObj& params, bson::BufBuilder& buffer) {
    return bson::BSONObjBuilder(buffer).append("params", params).append("func", method).done();
}

std::size_t requestBodyCapacity(std::string_view method, const bson::BSONObj& params) {
    // The envelope itself takes 24 bytes: length, two type bytes, two names, string length and two
    // terminators. With the method "ping" and empty params (5 bytes) the body has 33 bytes and the
    // capacity is 41.
    constexpr std::size_t kEnvelopeSize = 32;
    return kEnvelopeSize + method.size() + params.objsize();
}

bson::BSONObj makeResponseBody(const bson::BSONObj& error, const bson::BSONObj& result) {
    // The error alone decides: an empty result is still a success.
    const bool failed = !error.isEmpty();
    return bson::BSONObjBuilder()
        .append("status", failed ? kStatusError : kStatusOk)
        .append("params", failed ? error : result)
        .obj();
}

bson::BSONObj makeNetErrorBson(ErrorCode error) {
    std::string text;
    {
        // The text of a TLS error is OpenSSL's.
        const utils::InOpenSsl inside;
        text = error.message();
    }
    return makeNetErrorBson(text);
}

bson::BSONObj makeNetErrorBson(std::string_view text) {
    return bson::BSONObjBuilder().append("error", text).append("isNetError", true).obj();
}

} // namespace net
