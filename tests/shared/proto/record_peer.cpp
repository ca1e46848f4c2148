/*
 * Builds random libprotobuf messages through reflection and turns messages into a JSON form that
 * can be compared with the one our records give. Filling walks the descriptor and recurses into
 * nested messages until the depth runs out, drawing every decision from the generator passed in.
 * For comparison, a message first becomes raw JSON with its defaults still in it. Normalizing then
 * removes what proto3 cannot tell from an absent field, guided by the same descriptors, and can be
 * applied to the JSON of either side.
 */
#include "tests/shared/proto/record_peer.h"

#include <cctype>
#include <google/protobuf/descriptor.h>

namespace proto::test {
namespace {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;

// Both bounds are included, so an index into an array of n elements needs n - 1 as the upper one.
int pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Mixes small values around zero, the two lowest 64-bit values, values from 2^53 up, where a
// double starts to lose whole numbers, and arbitrary bits. Callers with 32-bit fields cast the
// result and keep the low half, so the second and third groups become 0 to 3 there.
std::int64_t anyInt64(std::mt19937& random) {
    switch (pick(random, 0, 3)) {
    case 0:
        return pick(random, -3, 300);
    case 1:
        return std::numeric_limits<std::int64_t>::min() + pick(random, 0, 1);
    case 2:
        return (std::int64_t{1} << 53) + pick(random, 0, 3);
    default:
        // The first draw is widened before the shift so that its 32 bits land in the upper half.
        return static_cast<std::int64_t>(std::uint64_t{random()} << 32 | random());
    }
}

// Shifts bind tighter than |, so each lead byte is its marker combined with the top bits. U+4E00
// gives e4 (e0 | 4), b8 (80 | 38) and 80. Surrogates are not filtered out here, so callers must
// not pass them.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string anyText(std::mt19937& random, int minLength) {
    // The ranges cover encodings of one to four bytes and contain no surrogates. U+FEFF is a range
    // of its own so that the byte order mark turns up often, for readers that might drop it. The 4
    // in the pick below has to follow the number of ranges.
    static const char32_t ranges[][2] = {
        {0x20, 0x7E}, {0xA0, 0x2FF}, {0x4E00, 0x9FFF}, {0xFEFF, 0xFEFF}, {0x1F300, 0x1F6FF}};
    std::string text;
    // The length counts code points, not bytes: 24 of them can take up to 96 bytes.
    for (int i = pick(random, minLength, 24); i > 0; --i) {
        const auto& range = ranges[pick(random, 0, 4)];
        appendUtf8(text, static_cast<char32_t>(
                             pick(random, static_cast<int>(range[0]), static_cast<int>(range[1]))));
    }
    return text;
}

std::string anyBytes(std::mt19937& random) {
    std::string bytes(static_cast<size_t>(pick(random, 0, 40)), '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(pick(random, 0, 255));
    }
    return bytes;
}

// PROBE_KIND_FANCY_ONE of enum ProbeKind -> fancyOne
std::string memberName(const pb::EnumValueDescriptor& value) {
    // Only the length of the prefix is used. ProbeKind gives PROBE_KIND_, 11 characters, which are
    // cut off the value name without being compared, so the schema has to name its values after
    // their enum.
    std::string prefix;
    for (const char c : value.type()->name()) {
        if (std::isupper(static_cast<unsigned char>(c)) && !prefix.empty()) {
            prefix += '_';
        }
        prefix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    prefix += '_';
    std::string rest = value.name().substr(prefix.size());
    std::string name;
    bool upper = false;
    // An underscore is dropped and lets the next character keep its capital; all others are
    // lowered. FANCY_ONE becomes fancyOne.
    for (const char c : rest) {
        if (c == '_') {
            upper = true;
        } else {
            name += upper ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            upper = false;
        }
    }
    return name;
}

void setSingle(pb::Message& m, const FD* f, std::mt19937& random, int depth) {
    const pb::Reflection* r = m.GetReflection();
    switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
        r->SetInt32(&m, f, static_cast<std::int32_t>(anyInt64(random)));
        break;
    case FD::CPPTYPE_INT64:
        r->SetInt64(&m, f, anyInt64(random));
        break;
    case FD::CPPTYPE_BOOL:
        r->SetBool(&m, f, pick(random, 0, 1) == 1);
        break;
    case FD::CPPTYPE_ENUM:
        // Picks by position among the declared values, so numbers the enum does not know are not
        // produced.
        r->SetEnum(&m, f,
                   f->enum_type()->value(pick(random, 0, f->enum_type()->value_count() - 1)));
        break;
    case FD::CPPTYPE_STRING:
        r->SetString(&m, f, f->type() == FD::TYPE_BYTES ? anyBytes(random) : anyText(random, 0));
        break;
    case FD::CPPTYPE_MESSAGE:
        // MutableMessage makes the field present even if the filling then sets nothing, so empty
        // nested records occur too.
        fillRandomly(*r->MutableMessage(&m, f), random, depth - 1);
        break;
    default:
        throw std::logic_error("field type not used by the protocol: " + f->full_name());
    }
}

void addElement(pb::Message& m, const FD* f, std::mt19937& random, int depth, int index) {
    const pb::Reflection* r = m.GetReflection();
    if (f->is_map()) {
        pb::Message* entry = r->AddMessage(&m, f);
        const pb::Reflection* er = entry->GetReflection();
        const pb::Descriptor* ed = entry->GetDescriptor();
        // The index after the k keeps the keys of one map apart whatever random text follows,
        // since at most four entries are added. The value is left empty in at least a quarter of
        // the draws.
        er->SetString(entry, ed->field(0), "k" + std::to_string(index) + anyText(random, 0));
        er->SetString(entry, ed->field(1), pick(random, 0, 3) ? anyText(random, 0) : "");
        return;
    }
    switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
        r->AddInt32(&m, f, static_cast<std::int32_t>(anyInt64(random)));
        break;
    case FD::CPPTYPE_STRING:
        // At least one character, because our records leave empty elements of repeated strings out
        // when writing, and the lists would then differ in length.
        r->AddString(&m, f, anyText(random, 1));
        break;
    case FD::CPPTYPE_MESSAGE:
        fillRandomly(*r->AddMessage(&m, f), random, depth - 1);
        break;
    default:
        throw std::logic_error("repeated type not used by the protocol: " + f->full_name());
    }
}

// Declared early because valueOf calls it for nested messages while it calls valueOf for its
// fields.
nlohmann::ordered_json rawJsonOf(const pb::Message& m);

nlohmann::ordered_json valueOf(const pb::Message& m, const FD* f, int index) {
    const pb::Reflection* r = m.GetReflection();
    // An index of -1 selects the singular accessors. Reflection has separate calls for the two
    // kinds, and using the wrong one is a fatal error in libprotobuf.
    const bool repeated = index >= 0;
    switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
        return repeated ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f);
    case FD::CPPTYPE_INT64:
        return repeated ? r->GetRepeatedInt64(m, f, index) : r->GetInt64(m, f);
    case FD::CPPTYPE_BOOL:
        return repeated ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f);
    case FD::CPPTYPE_ENUM:
        return memberName(repeated ? *r->GetRepeatedEnum(m, f, index) : *r->GetEnum(m, f));
    case FD::CPPTYPE_STRING: {
        const std::string value = repeated ? r->GetRepeatedString(m, f, index) : r->GetString(m, f);
        if (f->type() == FD::TYPE_BYTES) {
            // The same text our records show for a bytes field, so lengths are compared here but
            // not contents.
            return "<" + std::to_string(value.size()) + " bytes>";
        }
        return value;
    }
    case FD::CPPTYPE_MESSAGE:
        return rawJsonOf(repeated ? r->GetRepeatedMessage(m, f, index) : r->GetMessage(m, f));
    default:
        throw std::logic_error("field type not used by the protocol: " + f->full_name());
    }
}

nlohmann::json normalizedValue(const nlohmann::ordered_json& value, const FD& field);

// What proto3 cannot tell from an absent field: the type's default, an empty list or map, and an
// empty nested record (our requests always write their nested records).
bool isDefault(const nlohmann::json& value, const FD& field) {
    // Maps count as repeated in the descriptor, so this covers empty lists, maps and nested
    // records alike. A list holding one empty record is not empty and stays.
    if (field.is_repeated() || field.cpp_type() == FD::CPPTYPE_MESSAGE) {
        return value.empty();
    }
    // The first declared value is the default because proto3 requires it to be 0.
    if (field.cpp_type() == FD::CPPTYPE_ENUM) {
        return value == memberName(*field.enum_type()->value(0));
    }
    return value == 0 || value == false || value == "" || value == "<0 bytes>";
}

nlohmann::json normalizedValue(const nlohmann::ordered_json& value, const FD& field) {
    // A map field also has the message type in the descriptor, but its JSON is a plain object of
    // strings and must not be matched against fields. Dumping and parsing turns the ordered form
    // into one with sorted keys, so key order does not affect a comparison.
    if (field.cpp_type() != FD::CPPTYPE_MESSAGE || field.is_map()) {
        return nlohmann::json::parse(value.dump());
    }
    // Elements are normalized but not removed. One holding only defaults becomes {} and still
    // counts, so lists of different length stay different.
    if (value.is_array()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& element : value) {
            list.push_back(normalized(element, *field.message_type()));
        }
        return list;
    }
    return normalized(value, *field.message_type());
}

} // namespace

void fillRandomly(pb::Message& message, std::mt19937& random, int depth) {
    const pb::Descriptor* d = message.GetDescriptor();
    for (int i = 0; i < d->field_count(); ++i) {
        const FD* f = d->field(i);
        // Four of ten draws leave the field unset. Message fields, maps included, are also skipped
        // once the depth is used up, which ends the recursion for types that contain themselves.
        if (pick(random, 0, 9) < 4 || (f->cpp_type() == FD::CPPTYPE_MESSAGE && depth <= 0)) {
            continue;
        }
        if (f->is_repeated()) {
            for (int k = 0, count = pick(random, 0, 4); k < count; ++k) {
                addElement(message, f, random, depth, k);
            }
        } else {
            // Members of a oneof come through here like other fields. Setting one clears the
            // member set before it, so the last one drawn remains.
            setSingle(message, f, random, depth);
        }
    }
}

namespace {

nlohmann::ordered_json rawJsonOf(const pb::Message& m) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    for (int i = 0; i < d->field_count(); ++i) {
        const FD* f = d->field(i);
        // Members of a oneof are gathered below under the name of the choice. The "real" accessor
        // leaves out the synthetic oneofs libprotobuf creates for proto3 optional fields, which
        // therefore stay ordinary fields.
        if (f->real_containing_oneof() != nullptr) {
            continue;
        }
        nlohmann::ordered_json value;
        if (f->is_map()) {
            value = nlohmann::ordered_json::object();
            for (int k = 0; k < r->FieldSize(m, f); ++k) {
                const pb::Message& entry = r->GetRepeatedMessage(m, f, k);
                const pb::Reflection* er = entry.GetReflection();
                value[er->GetString(entry, entry.GetDescriptor()->field(0))] =
                    er->GetString(entry, entry.GetDescriptor()->field(1));
            }
        } else if (f->is_repeated()) {
            value = nlohmann::ordered_json::array();
            for (int k = 0; k < r->FieldSize(m, f); ++k) {
                value.push_back(valueOf(m, f, k));
            }
        } else if (f->cpp_type() == FD::CPPTYPE_MESSAGE && !r->HasField(m, f)) {
            continue;
        } else {
            // Scalars are added even when unset, with the default that reflection returns.
            // Normalizing removes them later.
            value = valueOf(m, f, -1);
        }
        result[f->name()] = value;
    }
    // Descriptors list real oneofs before synthetic ones, so counting to the real total reaches
    // just the choices.
    for (int k = 0; k < d->real_oneof_decl_count(); ++k) {
        const pb::OneofDescriptor* oneof = d->oneof_decl(k);
        const FD* set = r->GetOneofFieldDescriptor(m, oneof);
        nlohmann::ordered_json value = nullptr;
        if (set != nullptr) {
            value = nlohmann::ordered_json::object();
            value[set->name()] = valueOf(m, set, -1);
        }
        result[oneof->name()] = value;
    }
    return result;
}

} // namespace

nlohmann::json normalizedJsonOf(const pb::Message& m) {
    return normalized(rawJsonOf(m), *m.GetDescriptor());
}

nlohmann::json normalized(const nlohmann::ordered_json& form, const pb::Descriptor& type) {
    nlohmann::json result = nlohmann::json::object();
    for (const auto& [key, value] : form.items()) {
        // A key is looked up as a field first. If it names none, it is taken for the name of a
        // choice.
        if (const FD* field = type.FindFieldByName(key); field && !field->real_containing_oneof()) {
            nlohmann::json normal = normalizedValue(value, *field);
            // The test comes after normalizing, so defaults vanish from the inside out:
            // {"leaf":{"number":0}} becomes {"leaf":{}}, and then the leaf is dropped as well.
            if (!isDefault(normal, *field)) {
                result[key] = std::move(normal);
            }
            continue;
        }
        // A choice: its member (which has presence, so it is kept as it is); none is left out like
        // a default.
        if (value.is_object() && value.size() == 1) {
            const FD* member = type.FindFieldByName(value.begin().key());
            if (member == nullptr) {
                throw std::logic_error("no field " + value.begin().key() + " in " + type.name());
            }
            // The default test is skipped on purpose for the member: {"uid":0} has to remain
            // different from no choice at all. Only what lies inside a nested member is reduced.
            result[key] = {{member->name(), normalizedValue(value.begin().value(), *member)}};
        }
    }
    return result;
}

} // namespace proto::test
