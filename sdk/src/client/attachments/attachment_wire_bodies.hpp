#pragma once

#include "detail/json/model_codecs.hpp"
#include "detail/json/record_codec.hpp"
#include "detail/rules/attachment_rules.hpp"

#include <boost/describe/class.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The JSON of the attachment endpoints: intents asked for and granted, a refusal that names
// one of the files asked for, and a signed upload's answer. Each body is its fields, written and
// read by the described-record codec.
namespace velmora::detail {

struct AttachmentIntentRequest {
    std::vector<VelmoraAttachmentDescriptor> attachments;
};

struct AttachmentIntentResponse {
    bool ok = false;
    std::vector<VelmoraAttachmentUploadIntent> intents;
};

struct AttachmentUploadResponse {
    bool ok = false;
    std::string attachmentId;
};

/// The file a refused intent request is about, when its error envelope names one:
/// `{"error": {"code": "...", "clientId": "<the draft's id>"}}`. Nothing for any other body.
inline std::optional<std::string> fileNamedByRefusal(const Data& body) {
    try {
        const auto document =
            parseJSON(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        const ObjectReader envelope(document, "");
        if (!envelope.has("error"))
            return std::nullopt;
        return ObjectReader(envelope.requiredMember("error"), "error")
            .optional<std::string>("clientId");
    } catch (const VelmoraDecodingError&) {
        return std::nullopt;
    }
}

BOOST_DESCRIBE_STRUCT(VelmoraAttachmentDescriptor, (),
                      (clientId, fileName, mimeType, sizeBytes, kind))
BOOST_DESCRIBE_STRUCT(AttachmentIntentRequest, (), (attachments))
BOOST_DESCRIBE_STRUCT(AttachmentIntentResponse, (), (ok, intents))
BOOST_DESCRIBE_STRUCT(AttachmentUploadResponse, (), (ok, attachmentId))

} // namespace velmora::detail
