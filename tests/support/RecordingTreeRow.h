#pragma once
// An explorer row that remembers the labels the model gave it.
#include <string>
#include <vector>

#include "framework/widgets/TreeNodes.h"
#include "support/Utf16Text.h"

namespace TestSupport {

template <typename Row>
struct RecordingRow final : Row {
    std::vector<std::string> labels;
    void SetLabel(Qel::ConstString<char16_t> text) override { labels.push_back(Utf8(text.View())); }
};
using RecordingTreeItem = RecordingRow<Zorbel::Windows::Controls::TreeItem>;

} // namespace TestSupport
