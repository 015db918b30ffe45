// Feeds arbitrary bytes to the project document reader the way the element readers use it:
// walking nodes and attributes, decoding text values, reading numbers and lists, and skipping
// elements. Nothing may read outside the input, recurse without bound or hang.
#include <cstddef>
#include <cstdint>

#include "base/Array.h"
#include "base/ConstString.h"
#include "base/String.h"
#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    Qel::ConstString<char> text = Qel::ConstString<char>::Units(reinterpret_cast<const char*>(data), uint32_t(size));
    text.SkipByteOrderMark();
    Qel::XmlReader reader(text);
    uint32_t nodes = 0;
    while (reader.Next()) {
        ++nodes;
        if (!reader.IsStart())
            continue;
        // Elements named "Skip..." are passed over whole, as unknown elements are.
        if (reader.Name().Length() >= 4 && reader.Name().View().substr(0, 4) == "Skip") {
            reader.SkipElement();
            continue;
        }
        while (reader.NextAttribute()) {
            Qel::ConstString<char> value = reader.Value();
            Qel::String<char> decoded;
            Qel::DecodeXmlText(value, decoded);
            int32_t number = 0;
            Qel::ToInt(value, number);
            volatile double real = Qel::ToDouble(value);
            (void)real;
            if (value.Length() && value[0] == '{') {
                Qel::Array<double> list;
                Qel::ParseDoubleList(value, list);
            }
        }
    }
    return nodes == 0xFFFFFFFF ? 1 : 0;
}
