#include "data/net/external/aws_transcribe_output_model.h"

#include <nlohmann/json.hpp>

AwsTranscribeOutputModel AwsTranscribeOutputModel::fromJson(const nlohmann::ordered_json& map)
{
    WJson::requireObject(map);
    AwsTranscribeOutputModel model;
    model.jobName = WJson::readText(map, "jobName");
    model.status = WJson::readText(map, "status");
    model.transcript_url = WJson::readText(map, "transcript_url");
    if (const nlohmann::ordered_json* results = WJson::readObject(map, "results"))
        model.results = WJsonValue(*results);
    return model;
}

nlohmann::ordered_json AwsTranscribeOutputModel::toJson() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["jobName"] = jobName ? WJson::fromText(*jobName) : nullptr;
    map["status"] = status ? WJson::fromText(*status) : nullptr;
    map["transcript_url"] = transcript_url ? WJson::fromText(*transcript_url) : nullptr;
    map["results"] = results ? results->json() : nullptr;
    return map;
}
