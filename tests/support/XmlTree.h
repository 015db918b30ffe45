#pragma once
// A plain element tree for XML tests: write it with XmlWriter (text values escaped), read it
// back with XmlReader (values decoded), compare, and build random ones.
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/ConstString.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "base/XmlText.h"
#include "base/XmlWriter.h"

namespace TestSupport {

struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;

    friend bool operator==(const XmlNode&, const XmlNode&) = default;
};

inline Qel::ConstString<char> View(const std::string& s)
{
    return Qel::ConstString<char>::From(s);
}

inline void WriteXmlNode(Qel::XmlWriter& writer, const XmlNode& node)
{
    writer.BeginElement(View(node.name));
    for (const auto& [name, value] : node.attributes)
        writer.WriteAttribute(View(name), View(value));
    for (const XmlNode& child : node.children)
        WriteXmlNode(writer, child);
    writer.EndElement();
}

// Reads the element whose start node the reader is on. False when the document ends early.
inline bool ReadXmlNode(Qel::XmlReader& reader, XmlNode& node)
{
    node.name = std::string(reader.Name().View());
    while (reader.NextAttribute()) {
        if (reader.Name().Equals("/") && reader.Value().IsEmpty())
            continue;
        Qel::String<char> decoded;
        if (!Qel::DecodeXmlText(reader.Value(), decoded))
            return false;
        node.attributes.emplace_back(std::string(reader.Name().View()), std::string(decoded.View()));
    }
    while (reader.Next()) {
        if (reader.IsEnd())
            return true;
        if (reader.IsStart()) {
            node.children.emplace_back();
            if (!ReadXmlNode(reader, node.children.back()))
                return false;
        }
    }
    return false;
}

// Reads every top-level element of a document.
inline std::vector<XmlNode> ReadXmlDocument(Qel::ConstString<char> text)
{
    Qel::XmlReader reader(text);
    std::vector<XmlNode> roots;
    while (reader.Next()) {
        if (reader.IsStart() && !reader.Name().Equals("xml")) {
            roots.emplace_back();
            if (!ReadXmlNode(reader, roots.back()))
                break;
        }
    }
    return roots;
}

// Text values full of what needs escaping: quotes, markup characters, line ends, tabs,
// non-ASCII UTF-8 and things that look like references.
inline std::string RandomXmlValue(std::mt19937& random)
{
    static const char* const kFragments[] = {
        "\"", "'", "&", "<", ">", "\r", "\n", "\t", "\r\n", " ", "a", "Z", "0", "/", "=", "?",
        "\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80", "&amp;", "&#10;", "&lt", "]]>",
        "img\\a.png", "\x01", "\x1F",
    };
    std::string value;
    const int n = int(random() % 12);
    for (int i = 0; i < n; ++i)
        value += kFragments[random() % (sizeof kFragments / sizeof kFragments[0])];
    return value;
}

inline XmlNode RandomXmlTree(std::mt19937& random, int depth)
{
    static const char* const kNames[] = {"A", "Layer", "2DFootage", "ProjectProperty", "x-y", "k"};
    XmlNode node;
    node.name = kNames[random() % 6];
    const int attributes = int(random() % 4);
    for (int i = 0; i < attributes; ++i)
        node.attributes.emplace_back("attr" + std::to_string(i), RandomXmlValue(random));
    const int children = depth > 0 ? int(random() % 4) : 0;
    for (int i = 0; i < children; ++i)
        node.children.push_back(RandomXmlTree(random, depth - 1));
    return node;
}

} // namespace TestSupport
