// The person record as the contact object the page receives, restricted to a selection.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "plugins/contacts/ZVContact.h"

namespace zarvel {

using platform::MultiValue;
using platform::PersonProperty;

namespace {

// The first "photo_%03d.jpg" of the folder at which nothing exists, written atomically:
// the bytes go to a file of a name no one else uses, which is then linked in under the
// free name (link fails rather than replace a file that appeared meanwhile).
std::optional<std::string> writePhotoFile(const std::filesystem::path& folder, const std::string& bytes)
{
    // mkstemp replaces the XXXXXX in place, so pending holds the real temporary name afterwards;
    // the leading dot keeps it outside the photo_NNN.jpg names tried below.
    std::string pending = (folder / ".photo-XXXXXX").string();
    int fd = mkstemp(pending.data());
    if (fd < 0)
        return std::nullopt;
    bool written = true;
    // Short writes advance done and the loop continues; EINTR retries. Any other failure or a
    // zero-byte write stops the loop with written false. Empty bytes skip the loop, so an empty
    // file is still linked in.
    for (size_t done = 0; done < bytes.size() && written;) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        written = wrote > 0;
        done += written ? static_cast<size_t>(wrote) : 0;
    }
    // The bytes are flushed to disk before the file is given its visible name.
    written = written && fsync(fd) == 0;
    ::close(fd);
    std::optional<std::string> path;
    // Tries photo_001.jpg, photo_002.jpg and so on. EEXIST moves to the next number, and any other
    // link error ends with no path. Example: if 001 and 002 exist, the link succeeds at n = 3.
    for (int n = 1; written && !path; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "photo_%03d.jpg", n);
        std::string candidate = (folder / name).string();
        if (::link(pending.c_str(), candidate.c_str()) == 0)
            path = candidate;
        else if (errno != EEXIST)
            break;
    }
    ::unlink(pending.c_str());
    // The temporary name has already been unlinked in every case after mkstemp succeeded. A
    // successful link keeps the bytes reachable under the photo name.
    return path;
}

}  // namespace

// Yields null when there is no selection, when the field is not selected, or when it is selected
// without a subfield list. The pointer aims into returnFields_ and is valid only until
// toDictionary replaces that selection.
const std::vector<std::string>* ZVContact::selectedSubFields(const std::string& field) const
{
    if (!returnFields_)
        return nullptr;
    auto found = returnFields_->find(field);
    if (found == returnFields_->end() || !found->second)
        return nullptr;
    return &*found->second;
}

Value ZVContact::stringOrNull(PersonProperty property) const
{
    const std::string* text = record_->stringValue(property);
    return text ? Value(*text) : Value();
}

// Stores the selection in returnFields_ first, because every extract helper reads it from there
// rather than taking it as an argument. The "id" key is always set; with no selection it is the
// only key. Keys for unselected fields are left out entirely. Keys for selected fields whose
// record has nothing are usually present as null.
Value ZVContact::toDictionary(std::optional<FieldSelection> selection, const std::filesystem::path& temporaryFolder)
{
    returnFields_ = std::move(selection);
    Value result = Value::object();
    result["id"] = record_->recordId();
    if (!returnFields_)
        return result;
    const FieldSelection& fields = *returnFields_;
    bool wantsDisplayName = fields.count("displayName") != 0;
    if (wantsDisplayName)
        result["displayName"] = nullptr;
    if (fields.count("nickname"))
        result["nickname"] = stringOrNull(PersonProperty::Nickname);
    auto name = extractName();
    if (name)
        result["name"] = *name;
    // True when name was not selected, or when "formatted" was asked for and came out null.
    // Example: selecting name with only "givenName" makes this false, so a selected displayName
    // keeps the null set above.
    bool formattedMissing = !name || (name->contains("formatted") && (*name)["formatted"].is_null());
    if (wantsDisplayName && formattedMissing) {
        if (auto composite = record_->compositeName())
            result["displayName"] = *composite;
        else if (const std::string* nickname = record_->stringValue(PersonProperty::Nickname))
            result["displayName"] = *nickname;
        else
            result["displayName"] = "";
    }
    for (const char* field : {"phoneNumbers", "emails", "urls"}) {
        if (auto value = extractMultiValue(field))
            result[field] = *value;
    }
    if (auto addresses = extractAddresses())
        result["addresses"] = *addresses;
    if (auto ims = extractIms())
        result["ims"] = *ims;
    if (auto organizations = extractOrganizations())
        result["organizations"] = *organizations;
    if (fields.count("birthday")) {
        if (auto birthday = getDateAsNumber(PersonProperty::Birthday))
            result["birthday"] = *birthday;
    }
    if (fields.count("note"))
        result["note"] = stringOrNull(PersonProperty::Note);
    if (fields.count("photos")) {
        auto photos = extractPhotos(temporaryFolder);
        // When "photos" is selected the key is always present. It is null if the record has no
        // image or the file could not be written.
        result["photos"] = photos ? *photos : Value();
    }
    return result;
}

// The object holds only the requested subfields, so a name selected without a list gives an empty
// object. A subfield with no property mapping is null.
std::optional<Value> ZVContact::extractName() const
{
    if (!returnFields_ || !returnFields_->count("name"))
        return std::nullopt;
    Value name = Value::object();
    if (const auto* subFields = selectedSubFields("name")) {
        for (const auto& subField : *subFields) {
            if (subField == "formatted") {
                auto composite = record_->compositeName();
                name[subField] = composite ? Value(*composite) : Value();
                continue;
            }
            auto mapping = w3cToAB(subField);
            name[subField] = mapping && mapping->isProperty() ? stringOrNull(mapping->property) : Value();
        }
    }
    return name;
}

// Three outcomes: nullopt (key left out) when unselected, null when the record has no entries,
// otherwise an array. Every item carries "id". "type", "value" and "pref" appear only when
// requested, so with no subfield list items hold only ids.
std::optional<Value> ZVContact::extractMultiValue(const std::string& field) const
{
    if (!returnFields_ || !returnFields_->count(field))
        return std::nullopt;
    static const std::vector<std::string> none;
    const auto* subFields = selectedSubFields(field);
    const auto& wanted = subFields ? *subFields : none;
    auto holds = [&wanted](const char* name) { return std::find(wanted.begin(), wanted.end(), name) != wanted.end(); };
    auto mapping = w3cToAB(field);
    const MultiValue* values = mapping && mapping->isProperty() ? record_->multiValue(mapping->property) : nullptr;
    if (!values || values->count() == 0)
        return Value();
    Value list = Value::array();
    for (const auto& entry : values->entries()) {
        Value item = Value::object();
        if (holds("type")) {
            auto type = convertPropertyLabelToContactType(entry.label);
            item["type"] = type ? Value(*type) : Value();
        }
        if (holds("value")) {
            // Entries whose value is not a string give a null "value".
            const auto* text = std::get_if<std::string>(&entry.value);
            item["value"] = text ? Value(*text) : Value();
        }
        if (holds("pref"))
            item["pref"] = false;
        item["id"] = static_cast<uint32_t>(entry.identifier);
        list.push_back(std::move(item));
    }
    return list;
}

std::optional<Value> ZVContact::extractAddresses() const
{
    if (!returnFields_ || !returnFields_->count("addresses"))
        return std::nullopt;
    // Each address always gets id, type and pref. Requested subfields are read as dictionary keys
    // through Key mappings and are null when the entry is not a dictionary or lacks the key.
    const MultiValue* values = record_->multiValue(PersonProperty::Address);
    if (!values || values->count() == 0)
        return Value();
    const auto* subFields = selectedSubFields("addresses");
    Value list = Value::array();
    for (const auto& entry : values->entries()) {
        Value address = Value::object();
        address["id"] = static_cast<uint32_t>(entry.identifier);
        auto type = convertPropertyLabelToContactType(entry.label);
        address["type"] = type ? Value(*type) : Value();
        address["pref"] = "false";
        const auto* dictionary = std::get_if<platform::EntryDictionary>(&entry.value);
        for (const auto& subField : subFields ? *subFields : std::vector<std::string>{}) {
            auto mapping = w3cToAB(subField);
            Value member;
            if (mapping && mapping->kind == W3CMapping::Kind::Key && dictionary) {
                auto found = dictionary->find(mapping->key);
                if (found != dictionary->end())
                    member = found->second;
            }
            // Later members overwrite earlier ones: asking for "type" explicitly nulls it.
            address[subField] = member;
        }
        if (!address.empty())
            list.push_back(std::move(address));
    }
    return list;
}

std::optional<Value> ZVContact::extractIms() const
{
    if (!returnFields_ || !returnFields_->count("ims"))
        return std::nullopt;
    const MultiValue* values = record_->multiValue(PersonProperty::InstantMessage);
    if (!values || values->count() == 0)
        return Value();
    const auto* subFields = selectedSubFields("ims");
    auto holds = [subFields](const char* name) {
        return subFields && std::find(subFields->begin(), subFields->end(), name) != subFields->end();
    };
    Value list = Value::array();
    for (const auto& entry : values->entries()) {
        const auto* dictionary = std::get_if<platform::EntryDictionary>(&entry.value);
        // Looks up a key in this entry's dictionary. It yields nothing when the entry is not a
        // dictionary or lacks the key.
        auto member = [dictionary](const char* key) -> std::optional<std::string> {
            if (!dictionary || !dictionary->count(key))
                return std::nullopt;
            return dictionary->at(key);
        };
        Value item = Value::object();
        if (holds("value")) {
            auto username = member(platform::keys::kUsername);
            item["value"] = username ? Value(*username) : Value();
        }
        if (holds("type")) {
            // The service name is passed through the same label converter used for multi-value
            // labels.
            auto type = convertPropertyLabelToContactType(member(platform::keys::kService));
            item["type"] = type ? Value(*type) : Value();
        }
        item["id"] = static_cast<uint32_t>(entry.identifier);
        list.push_back(std::move(item));
    }
    return list;
}

std::optional<Value> ZVContact::extractOrganizations() const
{
    if (!returnFields_ || !returnFields_->count("organizations"))
        return std::nullopt;
    const auto* subFields = selectedSubFields("organizations");
    Value organization = Value::object();
    bool anyValue = false;
    // Builds a single organization from person-level properties. anyValue records whether at least
    // one requested subfield was found.
    for (const auto& subField : subFields ? *subFields : std::vector<std::string>{}) {
        auto mapping = w3cToAB(subField);
        Value member = mapping && mapping->isProperty() ? stringOrNull(mapping->property) : Value();
        anyValue = anyValue || !member.is_null();
        organization[subField] = std::move(member);
    }
    // Example: subfields {"name","title"} both missing on the record give null rather than an
    // organization of nulls. pref and type are added afterwards so they never count toward
    // anyValue.
    if (!anyValue)
        return Value();
    organization["pref"] = "false";
    organization["type"] = nullptr;
    return Value::array({organization});
}

std::optional<Value> ZVContact::extractPhotos(const std::filesystem::path& temporaryFolder) const
{
    if (!record_->hasImageData())
        return std::nullopt;
    // Each call writes a new file at the next free number. Converting the same contact twice
    // therefore leaves photo_001.jpg and photo_002.jpg.
    auto path = writePhotoFile(temporaryFolder.lexically_normal(), *record_->imageData());
    if (!path)
        return std::nullopt;
    return Value::array({Value{{"value", *path}, {"type", "url"}, {"pref", "false"}}});
}

std::optional<double> ZVContact::getDateAsNumber(PersonProperty property) const
{
    const auto* value = record_->copyValue(property);
    const auto* date = value ? std::get_if<platform::Date>(value) : nullptr;
    if (!date)
        return std::nullopt;
    // Seconds become milliseconds: 1.5 gives 1500.0. A value that is not a Date gives nullopt.
    return date->secondsSince1970 * 1000.0;
}

}  // namespace zarvel
