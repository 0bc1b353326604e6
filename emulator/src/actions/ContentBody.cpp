/*
 * Checks a JSON content body against a closed set of members, and reads single string members from
 * values of unknown shape. isValid parses the text and passes each picture and the clip to
 * stringsOnly, so an unknown member or a non-string value at either level refuses the whole body.
 * stringMember is the lenient counterpart: it answers with an empty string where isValid would
 * refuse.
 */
#include "ContentBody.h"

#include "JsonText.h"

#include <initializer_list>

namespace contentbody {

namespace {

// Every member is one of `allowed` and a string; every name of `required` is there.
bool stringsOnly(const Json::Value &object, std::initializer_list<const char *> allowed,
                 std::initializer_list<const char *> required)
{
    // jsoncpp's getMemberNames fails on a string, number or array, so a picture given as a plain
    // string has to be turned away first.
    if (!object.isObject())
        return false;
    for (const auto &name : object.getMemberNames()) {
        bool known = false;
        for (const char *key : allowed)
            known = known || name == key;
        if (!known || !object[name].isString())
            return false;
    }
    for (const char *key : required) {
        if (!object.isMember(key))
            return false;
    }
    return true;
}

} // namespace

bool isValid(const std::string &json)
{
    const auto body = jsontext::parse(json);
    if (!body || !body->isObject() || body->empty())
        return false;
    for (const auto &name : body->getMemberNames()) {
        if (name != "text" && name != "pic_urls" && name != "video")
            return false;
    }
    if (body->isMember("text") && !(*body)["text"].isString())
        return false;
    if (body->isMember("pic_urls") && body->isMember("video"))
        return false;
    // An empty list is refused as well, so a body without pictures must leave pic_urls out.
    if (body->isMember("pic_urls")) {
        const auto &pictures = (*body)["pic_urls"];
        if (!pictures.isArray() || pictures.empty() || pictures.size() > Json::ArrayIndex(kMaxPictures))
            return false;
        for (const auto &picture : pictures) {
            if (!stringsOnly(picture, {"image", "thumbnail_pic"}, {"image"}))
                return false;
        }
    }
    if (body->isMember("video")
        && !stringsOnly((*body)["video"], {"url", "groupName", "fileId", "thumbnail_pic"}, {"url", "groupName", "fileId"}))
        return false;
    return true;
}

std::string stringMember(const Json::Value &value, const char *key)
{
    if (!value.isObject())
        return {};
    // jsoncpp's find takes the key as a begin and end pointer and gives null for a missing member.
    const auto *member = value.find(key, key + std::char_traits<char>::length(key));
    return member && member->isString() ? member->asString() : std::string();
}

} // namespace contentbody
