#include "geometry/GeometryTextReader.h"

#include "common/FileBase.h"
#include "GeometryFileSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using kxtest::TempDir;

// The words of text split at white space, each cut into pieces of at most
// maxLength characters, with the line each piece begins on.
struct Word {
    std::string text;
    std::int32_t line;
    bool operator==(const Word&) const = default;
};

std::vector<Word> SplitWords(const std::string& text, std::size_t maxLength)
{
    std::vector<Word> words;
    std::int32_t line = 1;
    for (std::size_t i = 0; i < text.size();) {
        if (kx::IsWordSpace(text[i])) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                ++line;
            else if (text[i] == '\r')
                ++line;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !kx::IsWordSpace(text[end]))
            ++end;
        for (; i < end; i += std::min(maxLength, end - i))
            words.push_back({text.substr(i, std::min(maxLength, end - i)), line});
    }
    return words;
}

// Words that end just before, on and just after the end of the first read
// block (1 MB), and words longer than the longest word taken, read both as
// copies and as views.
TEST(GeometryTextReader, WordsAcrossTheBlockEndReadWholeAsCopiesAndAsViews)
{
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::size_t maxLength = 255;
    TempDir dir;
    for (const std::ptrdiff_t shift : {-300, -256, -255, -254, -7, -1, 0, 1, 2, 255}) {
        for (const std::size_t length : {1, 6, 255, 256, 400}) {
            std::string text;
            // Lines of short words up to the word under test.
            while (text.size() + 20 < static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kBlock) + shift))
                text += text.size() % 3 ? "ab c\r\n" : "12,3 -4\n";
            text.append(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kBlock) + shift) - text.size(), ' ');
            for (std::size_t k = 0; k < length; ++k)
                text += static_cast<char>('a' + k % 26);
            text += "\r tail\n";
            kxtest::WriteFileBytes(dir / "w.txt", text);
            const std::vector<Word> expected = SplitWords(text, maxLength);

            for (const bool asView : {false, true}) {
                kx::FileBase file((dir / "w.txt").string());
                ASSERT_TRUE(file.OpenReadBinary());
                kx::GeometryTextReader reader(file);
                std::vector<Word> words;
                std::string copy;
                std::string_view view;
                while (asView ? reader.NextWordView(view, maxLength) : reader.NextWord(copy, maxLength))
                    words.push_back({asView ? std::string(view) : copy, reader.WordLine()});
                ASSERT_EQ(words.size(), expected.size()) << "shift " << shift << " length " << length;
                EXPECT_TRUE(words == expected) << "shift " << shift << " length " << length << " view " << asView;
            }
        }
    }
}

} // namespace
