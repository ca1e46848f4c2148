#!/usr/bin/env python3
"""Generates the C++ protocol records from a .proto schema.

The schema is ordinary proto3, so that protoc can compile the same file for the peers that check
wire compatibility. What proto3 cannot say is read from the record conventions:

- Records whose names end in "Req", and records whose names start with such a record's name, are
  requests: their fields are required (always written) unless declared `optional`. Fields of all
  other records are optional (written only when set); `// @required` after a field makes one
  required.
- Enum values are written NAME_OF_ENUM_MEMBER (protoc's scoping wants the prefix); the member is
  the rest in lower camel case (MESSAGE_TYPE_RED_PACKET -> redPacket).
- A oneof is a choice: a std::variant of one case struct per member plus a none case, named
  record + group + member (DialogTargetUid, DialogTargetNone).

Usage: generate_records.py --root SRC --out DIR path/to/file.proto
Writes DIR/path/to/file.h, DIR/path/to/file.cpp and DIR/path/to/file_records.inc (one
TOVIK_RECORD(Name) line per record).
"""

import argparse
import os
import re
import sys

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
    "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq",
    "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor",
    "xor_eq", "signals", "slots", "emit",
}
# Names that a record already uses for its own members.
RECORD_MEMBERS = {"encode", "decode", "toJson", "toBytes", "fromBytes", "Fields"}

SCALARS = {
    # type: (C++ type, wire type, reader call, writer call, default)
    "int32": ("std::int32_t", "varint", "reader.int32()", "optionalInt32Field", "0"),
    "int64": ("std::int64_t", "varint", "reader.int64()", "optionalInt64Field", "0"),
    "bool": ("bool", "varint", "reader.boolean()", "optionalBoolField", "false"),
    "string": ("QString", "lengthDelimited", "reader.string()", "optionalStringField", None),
    "bytes": ("Bytes", "lengthDelimited", "reader.bytes()", "optionalBytesField", None),
}


class SchemaError(Exception):
    pass


# ---- schema model


class Field:
    def __init__(self, name, number, type_name, label, declared_optional, marked_required, line):
        self.name = name
        self.number = number
        self.type_name = type_name  # scalar name, record or enum name, or "map"
        self.label = label  # "single", "repeated" or "map"
        self.declared_optional = declared_optional
        self.marked_required = marked_required
        self.line = line
        self.required = False  # decided once the records are known
        self.kind = None  # scalar, enum, record, packed, strings, records, map

    @property
    def cpp_name(self):
        return cpp_identifier(self.name)

    @property
    def cap(self):
        return self.name[0].upper() + self.name[1:]


class Oneof:
    def __init__(self, name):
        self.name = name
        self.fields = []

    @property
    def cap(self):
        return self.name[0].upper() + self.name[1:]


class Record:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.fields = []  # fields outside any oneof
        self.oneofs = []
        self.is_request = False

    def all_fields(self):
        return self.fields + [f for o in self.oneofs for f in o.fields]

    def variant_name(self, oneof):
        return self.name + oneof.cap

    def case_name(self, oneof, field):
        return self.name + oneof.cap + field.cap

    def none_case_name(self, oneof):
        return self.name + oneof.cap + "None"


class Enum:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.members = []  # (member name, value)

    @property
    def first_member(self):
        return cpp_identifier(self.members[0][0])


class Schema:
    def __init__(self, path):
        self.path = path
        self.imports = []
        self.records = []
        self.enums = []


def cpp_identifier(name):
    return name + "_" if name in CPP_KEYWORDS or name in RECORD_MEMBERS else name


# ---- parsing


TOKEN = re.compile(
    r'\s*(?:(//[^\n]*)|(/\*.*?\*/)|("(?:[^"\\]|\\.)*")|([A-Za-z_][A-Za-z0-9_.]*)|(-?\d+)|(\S))',
    re.S,
)


def tokenize(text):
    """Tokens as (kind, value, line); comments vanish except the @required mark."""
    tokens = []
    position = 0
    while True:
        match = TOKEN.match(text, position)
        if not match or match.end() == position:
            break
        line = text.count("\n", 0, match.start(match.lastindex)) + 1
        position = match.end()
        comment, block, string, word, number, symbol = match.groups()
        if comment is not None:
            if "@required" in comment:
                tokens.append(("mark", "@required", line))
        elif block is not None:
            continue
        elif string is not None:
            tokens.append(("string", string[1:-1], line))
        elif word is not None:
            tokens.append(("word", word, line))
        elif number is not None:
            tokens.append(("number", int(number), line))
        else:
            tokens.append(("symbol", symbol, line))
    return tokens


class Parser:
    def __init__(self, path, text):
        self.path = path
        self.tokens = tokenize(text)
        self.at = 0

    def error(self, message, line=None):
        if line is None:
            line = self.tokens[min(self.at, len(self.tokens) - 1)][2] if self.tokens else 1
        return SchemaError(f"{self.path}:{line}: {message}")

    def peek(self, offset=0):
        index = self.at + offset
        return self.tokens[index] if index < len(self.tokens) else ("end", None, 0)

    def take(self, kind=None, value=None):
        token = self.peek()
        if (kind and token[0] != kind) or (value is not None and token[1] != value):
            raise self.error(f"expected {value or kind}, found {token[1]!r}")
        self.at += 1
        return token

    def accept(self, value):
        if self.peek()[1] == value and self.peek()[0] != "string":
            self.at += 1
            return True
        return False

    def skip_statement(self):
        while not self.accept(";"):
            if self.peek()[0] == "end":
                raise self.error("unexpected end of file")
            self.at += 1

    def parse(self):
        schema = Schema(self.path)
        while self.peek()[0] != "end":
            kind, word, line = self.peek()
            if self.accept("syntax"):
                self.take("symbol", "=")
                if self.take("string")[1] != "proto3":
                    raise self.error("only proto3 schemas", line)
                self.take("symbol", ";")
            elif word in ("package", "option"):
                self.skip_statement()
            elif self.accept("import"):
                schema.imports.append(self.take("string")[1])
                self.take("symbol", ";")
            elif self.accept("message"):
                schema.records.append(self.parse_record(line))
            elif self.accept("enum"):
                schema.enums.append(self.parse_enum(line))
            else:
                raise self.error(f"unexpected {word!r}")
        return schema

    def parse_record(self, line):
        record = Record(self.take("word")[1], line)
        self.take("symbol", "{")
        while not self.accept("}"):
            if self.peek()[1] in ("option", "reserved"):
                self.skip_statement()
            elif self.peek()[1] in ("message", "enum"):
                raise self.error("nested declarations are not used; declare records at top level")
            elif self.accept("oneof"):
                oneof = Oneof(self.take("word")[1])
                self.take("symbol", "{")
                while not self.accept("}"):
                    field = self.parse_field()
                    if field.label != "single" or field.declared_optional:
                        raise self.error(f"oneof member {field.name} must be a single field")
                    oneof.fields.append(field)
                if not oneof.fields:
                    raise self.error(f"oneof {oneof.name} has no members")
                record.oneofs.append(oneof)
            else:
                record.fields.append(self.parse_field())
        return record

    def parse_field(self):
        line = self.peek()[2]
        label = "single"
        declared_optional = False
        if self.accept("repeated"):
            label = "repeated"
        elif self.accept("optional"):
            declared_optional = True
        if self.accept("map"):
            self.take("symbol", "<")
            key = self.take("word")[1]
            self.take("symbol", ",")
            value = self.take("word")[1]
            self.take("symbol", ">")
            if (key, value) != ("string", "string"):
                raise self.error("only map<string, string> is supported", line)
            label, type_name = "map", "map"
        else:
            type_name = self.take("word")[1]
        name = self.take("word")[1]
        self.take("symbol", "=")
        number = self.take("number")[1]
        if self.accept("["):
            while not self.accept("]"):
                self.at += 1
        self.take("symbol", ";")
        marked_required = False
        if self.peek()[0] == "mark":
            self.at += 1
            marked_required = True
        if not 1 <= number <= 536870911:
            raise self.error(f"field number {number} out of range", line)
        return Field(name, number, type_name, label, declared_optional, marked_required, line)

    def parse_enum(self, line):
        enum = Enum(self.take("word")[1], line)
        prefix = re.sub(r"(?<!^)(?=[A-Z])", "_", enum.name).upper() + "_"
        self.take("symbol", "{")
        while not self.accept("}"):
            if self.peek()[1] in ("option", "reserved"):
                self.skip_statement()
                continue
            wire_name = self.take("word")[1]
            self.take("symbol", "=")
            value = self.take("number")[1]
            if self.accept("["):
                while not self.accept("]"):
                    self.at += 1
            self.take("symbol", ";")
            if not wire_name.startswith(prefix):
                raise self.error(f"enum value {wire_name} must start with {prefix}")
            words = wire_name[len(prefix):].lower().split("_")
            enum.members.append((words[0] + "".join(w.capitalize() for w in words[1:]), value))
        if not enum.members:
            raise self.error(f"enum {enum.name} has no members")
        return enum


def load(root, path, cache):
    if path not in cache:
        full = os.path.join(root, path)
        try:
            with open(full, encoding="utf-8") as handle:
                text = handle.read()
        except OSError as error:
            raise SchemaError(f"cannot read {full}: {error}")
        cache[path] = Parser(path, text).parse()
        for imported in cache[path].imports:
            load(root, imported, cache)
    return cache[path]


# ---- resolving types and presence


def resolve(schema, cache):
    enums = {}
    records = {}

    def collect(other, seen):
        if other.path in seen:
            return
        seen.add(other.path)
        enums.update({e.name: e for e in other.enums})
        records.update({r.name: r for r in other.records})
        for imported in other.imports:
            collect(cache[imported], seen)

    collect(schema, set())
    requests = [r.name for r in schema.records if r.name.endswith("Req")]
    for record in schema.records:
        record.is_request = any(record.name.startswith(name) for name in requests)
        numbers = set()
        names = set()
        for field in record.all_fields():
            where = f"{schema.path}:{field.line}"
            if field.number in numbers:
                raise SchemaError(f"{where}: field number {field.number} used twice")
            if field.name in names:
                raise SchemaError(f"{where}: field name {field.name} used twice")
            numbers.add(field.number)
            names.add(field.name)
            field.required = (record.is_request and not field.declared_optional) or \
                field.marked_required
            if field.label == "map":
                field.kind = "map"
            elif field.label == "repeated":
                if field.type_name == "int32":
                    field.kind = "packed"
                elif field.type_name == "string":
                    field.kind = "strings"
                elif field.type_name in records:
                    field.kind = "records"
                else:
                    raise SchemaError(f"{where}: repeated {field.type_name} is not supported")
            elif field.type_name in SCALARS:
                field.kind = "scalar"
            elif field.type_name in enums:
                field.kind = "enum"
                field.enum = enums[field.type_name]
            elif field.type_name in records:
                field.kind = "record"
            else:
                raise SchemaError(f"{where}: unknown type {field.type_name}")
    return records


def dependency_order(schema):
    """Records of this file, each after the records of this file that it holds by value."""
    local = {r.name: r for r in schema.records}
    ordered = []
    state = {}

    def visit(record, chain):
        if state.get(record.name) == "done":
            return
        if state.get(record.name) == "visiting":
            raise SchemaError(f"{schema.path}: records contain each other: {' -> '.join(chain)}")
        state[record.name] = "visiting"
        for field in record.all_fields():
            if field.kind in ("record", "records") and field.type_name in local:
                visit(local[field.type_name], chain + [field.type_name])
        state[record.name] = "done"
        ordered.append(record)

    for record in schema.records:
        visit(record, [record.name])
    return ordered


# ---- C++ emission


def cpp_type(field):
    if field.kind == "scalar":
        return SCALARS[field.type_name][0]
    if field.kind in ("enum", "record"):
        return field.type_name
    return {
        "packed": "QList<std::int32_t>",
        "strings": "QStringList",
        # Not QList: its implicit sharing would let a storing getter on an element of one copy
        # change every copy.
        "records": f"std::vector<{field.type_name}>",
        "map": "StringMap",
    }[field.kind]


def is_small(field):
    return field.kind == "enum" or (field.kind == "scalar" and SCALARS[field.type_name][4])


def default_value(field):
    """The expression of an absent field's default, or None where T{} is the default."""
    if field.kind == "enum":
        return f"{field.type_name}::{field.enum.first_member}"
    if field.kind == "scalar":
        return SCALARS[field.type_name][4]
    return None


def wire_type(field):
    if field.kind in ("scalar",):
        return SCALARS[field.type_name][1]
    if field.kind == "enum":
        return "varint"
    return "lengthDelimited"


def read_expression(field):
    if field.kind == "scalar":
        return SCALARS[field.type_name][2]
    if field.kind == "enum":
        return f"fromValue<{field.type_name}>(reader.int32())"
    if field.kind in ("record", "records"):
        return f"reader.message(&{field.type_name}::decode)"
    raise AssertionError(field.kind)


def write_statement(field, value):
    n = field.number
    if field.kind == "scalar":
        return f"writer.{SCALARS[field.type_name][3]}({n}, {value});"
    if field.kind == "enum":
        return f"writer.optionalInt64Field({n}, enumValue({value}));"
    return {
        "record": f"writer.messageField({n}, {value});",
        "records": f"writer.repeatedMessages({n}, {value});",
        "strings": f"writer.repeatedStrings({n}, {value});",
        "packed": f"writer.packedInt32s({n}, {value});",
        "map": f"writer.mapStringStringField({n}, {value});",
    }[field.kind]


def header_of(proto_path):
    return re.sub(r"\.proto$", ".h", proto_path)


def emit_enum(enum, out):
    out.append(f"enum class {enum.name} : std::int64_t {{")
    for name, value in enum.members:
        out.append(f"    {cpp_identifier(name)} = {value},")
    out.append("};")
    out.append("")
    out.append("template <>")
    out.append(f"struct EnumTraits<{enum.name}> {{")
    out.append(f'    static constexpr std::string_view typeName = "{enum.name}";')
    out.append(f"    static constexpr std::array<EnumMember<{enum.name}>, {len(enum.members)}> "
               "members{{")
    for name, _ in enum.members:
        out.append(f'        {{{enum.name}::{cpp_identifier(name)}, "{name}"}},')
    out.append("    }};")
    out.append("};")
    out.append("")


def emit_choice_types(record, out):
    for oneof in record.oneofs:
        cases = [record.none_case_name(oneof)]
        out.append(f"struct {record.none_case_name(oneof)} {{")
        out.append(f"    friend bool operator==(const {cases[0]}&, const {cases[0]}&) = default;")
        out.append("};")
        for field in oneof.fields:
            case = record.case_name(oneof, field)
            cases.append(case)
            default = default_value(field)
            init = f" = {default}" if default else ""
            out.append(f"struct {case} {{")
            out.append(f"    {cpp_type(field)} {field.cpp_name}{init};")
            out.append(f"    friend bool operator==(const {case}&, const {case}&) = default;")
            out.append("};")
        alias = f"using {record.variant_name(oneof)} = std::variant<{', '.join(cases)}>;"
        if len(alias) > 100:
            alias = f"using {record.variant_name(oneof)} = std::variant<\n" + \
                ",\n".join(f"    {case}" for case in cases) + ">;"
        out.append(alias)
        out.append("")


def encode_order(record):
    """Fields in ascending number, then each choice (by its lowest member number)."""
    items = [("field", f) for f in sorted(record.fields, key=lambda f: f.number)]
    items += [("oneof", o) for o in sorted(record.oneofs, key=lambda o: min(f.number for f in o.fields))]
    return items


def emit_record_declaration(record, out):
    name = record.name
    emit_choice_types(record, out)
    kind = "request record" if record.is_request else "record"
    out.append(f"// Protocol {kind} {name}.")
    out.append(f"class {name} final : public Encodable {{")
    out.append("public:")
    out.append("    struct Fields {")
    for item_kind, item in encode_order(record):
        if item_kind == "oneof":
            out.append(f"        {record.variant_name(item)} {cpp_identifier(item.name)};")
        elif item.required:
            default = default_value(item)
            init = f" = {default}" if default else ""
            out.append(f"        {cpp_type(item)} {item.cpp_name}{init};")
        else:
            out.append(f"        std::optional<{cpp_type(item)}> {item.cpp_name};")
    out.append("        friend bool operator==(const Fields&, const Fields&) = default;")
    out.append("    };")
    out.append("")
    out.append(f"    {name}() = default;")
    out.append(f"    explicit {name}(Fields fields) : _f(std::move(fields)) {{}}")
    out.append("")
    out.append(f"    static {name} decode(Reader& reader);")
    out.append(f"    static {name} fromBytes(const Bytes& bytes);")
    out.append("    void encode(Writer& writer) const override;")
    out.append("    nlohmann::ordered_json toJson() const override;")
    for item_kind, item in encode_order(record):
        out.append("")
        if item_kind == "oneof":
            variant = record.variant_name(item)
            ident = cpp_identifier(item.name)
            out.append(f"    const {variant}& {ident}() const {{ return _f.{ident}; }}")
            out.append(f"    void set{item.cap}({variant} value) {{ _f.{ident} = std::move(value); }}")
            continue
        field = item
        ident = field.cpp_name
        t = cpp_type(field)
        returned = t if is_small(field) else f"const {t}&"
        parameter = t
        assign = "value" if is_small(field) else "std::move(value)"
        if field.required:
            out.append(f"    {returned} {ident}() const {{ return _f.{ident}; }}")
        else:
            default = default_value(field)
            args = f", {default}" if default else ""
            out.append(f"    {returned} {ident}() const {{ return stored(_f.{ident}{args}); }}")
            out.append(f"    bool has{field.cap}() const {{ return _f.{ident}.has_value(); }}")
        out.append(f"    void set{field.cap}({parameter} value) {{ _f.{ident} = {assign}; }}")
    out.append("")
    out.append(f"    friend bool operator==(const {name}& a, const {name}& b) {{ return a._f == b._f; }}")
    out.append("")
    out.append("private:")
    out.append("    // The getters of absent optional fields store the default they return.")
    out.append("    mutable Fields _f;")
    out.append("};")
    out.append("")


def emit_decode(record, out):
    name = record.name
    out.append(f"{name} {name}::decode(Reader& reader) {{")
    out.append(f"    {name} record;")
    if not record.all_fields():
        out.append("    while (!reader.atEnd()) {")
        out.append("        reader.skip(reader.tag().wireType);")
        out.append("    }")
        out.append("    return record;")
        out.append("}")
        out.append("")
        return
    out.append("    Fields& f = record._f;")
    out.append("    while (!reader.atEnd()) {")
    out.append("        const Tag tag = reader.tag();")
    out.append("        switch (tag.fieldNumber) {")
    members = {id(f): o for o in record.oneofs for f in o.fields}
    for field in sorted(record.all_fields(), key=lambda f: f.number):
        ident = field.cpp_name
        target = f"f.{ident}" if field.required else f"stored(f.{ident})"
        out.append(f"        case {field.number}:")
        out.append(f"            if (tag.wireType == WireType::{wire_type(field)}) {{")
        oneof = members.get(id(field))
        if oneof is not None:
            case = record.case_name(oneof, field)
            out.append(f"                f.{cpp_identifier(oneof.name)} = {case}{{{read_expression(field)}}};")
        elif field.kind in ("scalar", "enum", "record"):
            out.append(f"                f.{ident} = {read_expression(field)};")
        elif field.kind == "records":
            out.append(f"                {target}.push_back({read_expression(field)});")
        elif field.kind == "strings":
            out.append(f"                {target}.append(reader.string());")
        elif field.kind == "packed":
            out.append(f"                reader.packedInt32s({target});")
        elif field.kind == "map":
            out.append("                auto [key, value] = reader.mapStringStringEntry();")
            out.append(f"                {target}.insert(key, value);")
        out.append("                continue;")
        out.append("            }")
        if field.kind == "packed":
            out.append("            if (tag.wireType == WireType::varint) {")
            out.append(f"                {target}.append(reader.int32());")
            out.append("                continue;")
            out.append("            }")
        out.append("            break;")
    out.append("        default:")
    out.append("            break;")
    out.append("        }")
    out.append("        reader.skip(tag.wireType);")
    out.append("    }")
    out.append("    return record;")
    out.append("}")
    out.append("")


def emit_encode(record, out):
    name = record.name
    body = []
    for item_kind, item in encode_order(record):
        if item_kind == "oneof":
            ident = cpp_identifier(item.name)
            for index, field in enumerate(item.fields):
                keyword = "if" if index == 0 else "} else if"
                case = record.case_name(item, field)
                body.append(f"    {keyword} (const auto* value = std::get_if<{case}>(&_f.{ident})) {{")
                body.append(f"        {write_statement(field, 'value->' + field.cpp_name)}")
            body.append("    }")
        elif item.required:
            body.append(f"    {write_statement(item, '_f.' + item.cpp_name)}")
        else:
            body.append(f"    if (_f.{item.cpp_name}) {{")
            body.append(f"        {write_statement(item, '*_f.' + item.cpp_name)}")
            body.append("    }")
    parameter = "writer" if body else "/*writer*/"
    out.append(f"void {name}::encode(Writer& {parameter}) const {{")
    out.extend(body)
    out.append("}")
    out.append("")


def emit_json(record, out):
    name = record.name
    out.append(f"nlohmann::ordered_json {name}::toJson() const {{")
    out.append("    json::Json result = json::Json::object();")
    for item_kind, item in encode_order(record):
        if item_kind == "oneof":
            ident = cpp_identifier(item.name)
            for index, field in enumerate(item.fields):
                keyword = "if" if index == 0 else "} else if"
                case = record.case_name(item, field)
                out.append(f"    {keyword} (const auto* value = std::get_if<{case}>(&_f.{ident})) {{")
                out.append(f'        result["{item.name}"] = '
                           f'json::choice("{field.name}", value->{field.cpp_name});')
            out.append("    } else {")
            out.append(f'        result["{item.name}"] = nullptr;')
            out.append("    }")
        elif item.required:
            out.append(f'    result["{item.name}"] = json::of(_f.{item.cpp_name});')
        else:
            out.append(f"    if (_f.{item.cpp_name}) {{")
            out.append(f'        result["{item.name}"] = json::of(*_f.{item.cpp_name});')
            out.append("    }")
    out.append("    return result;")
    out.append("}")
    out.append("")


def generate(root, proto_path):
    cache = {}
    schema = load(root, proto_path, cache)
    resolve(schema, cache)
    for imported in schema.imports:
        resolve(cache[imported], cache)
    ordered = dependency_order(schema)
    banner = f"// Generated from {proto_path} by shared/proto/generate_records.py; do not edit."

    header = [banner, "#pragma once", "", '#include "shared/proto/codec.h"',
              '#include "shared/proto/enums.h"']
    header += [f'#include "{header_of(p)}"' for p in schema.imports]
    header += ["", "#include <QList>", "#include <QString>", "#include <QStringList>", "",
               "#include <array>", "#include <cstdint>", "#include <optional>",
               "#include <string_view>", "#include <variant>", "#include <vector>", "",
               "namespace proto {", ""]
    for enum in schema.enums:
        emit_enum(enum, header)
    for record in ordered:
        emit_record_declaration(record, header)
    header += ["} // namespace proto", ""]

    source = [banner, "", f'#include "{header_of(proto_path)}"', "",
              '#include "shared/proto/json_form.h"', "", "namespace proto {", ""]
    for record in ordered:
        emit_decode(record, source)
        source.append(f"{record.name} {record.name}::fromBytes(const Bytes& bytes) {{")
        source.append("    Reader reader(bytes);")
        source.append("    return decode(reader);")
        source.append("}")
        source.append("")
        emit_encode(record, source)
        emit_json(record, source)
    source += ["} // namespace proto", ""]
    # An X-macro list of the records, for code that handles every record type alike.
    listing = [banner] + [f"TOVIK_RECORD({record.name})" for record in ordered] + [""]
    return "\n".join(header), "\n".join(source), "\n".join(listing)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as handle:
            if handle.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the folder that schema paths start from")
    parser.add_argument("--out", required=True, help="the folder for generated files")
    parser.add_argument("schema", help="the .proto file, relative to --root")
    arguments = parser.parse_args()
    try:
        header, source, listing = generate(arguments.root, arguments.schema)
    except SchemaError as error:
        print(f"generate_records: {error}", file=sys.stderr)
        return 1
    stem = os.path.join(arguments.out, re.sub(r"\.proto$", "", arguments.schema))
    write_if_changed(stem + ".h", header)
    write_if_changed(stem + ".cpp", source)
    write_if_changed(stem + "_records.inc", listing)
    return 0


if __name__ == "__main__":
    sys.exit(main())
