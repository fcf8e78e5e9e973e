// The settings reader: any bytes give at most the two keys' effects, and the text is read
// as UTF-8 exactly when the bytes are valid UTF-8.
#include "app/models/app_config.h"
#include "fuzz/fuzz_util.h"

using namespace kestavo;
using namespace kestavo::fuzz;

namespace {

// A plain UTF-8 check, written apart from the reader's own decoding: no overlong forms,
// no surrogates, nothing above U+10FFFF, no sequence cut off.
bool validUtf8(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        std::size_t len = 0;
        unsigned cp = 0;
        // Smallest code point that needs this many bytes; a smaller result is an overlong form, as
        // C0 80, which gives 0.
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            // A continuation byte (80 to BF) or F8 and above cannot begin a sequence.
            return false;
        }
        // Written as a subtraction because i < n holds here, so it cannot wrap, and the loop below
        // stays inside the buffer.
        if (n - i < len)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // E2 82 AC builds up 0x2, 0x82, 0x20AC and passes; ED A0 80 gives 0xD800, a surrogate, and
        // fails.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace

// Reads the same bytes as settings and as plain text, then checks the settings against the text:
// whatever was set must be traceable to something written there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const AppConfig c = parseConfigText(bytes);
    const QString text = decodeConfigText(bytes);

    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = bom ? bytes.sliced(3) : bytes;
    // Encoding the text again must give back the same bytes, which shows that nothing was lost or
    // replaced. The Latin-1 branch compares with the whole input, so there a leading mark stays in
    // the text as three characters.
    if (validUtf8(reinterpret_cast<const unsigned char*>(body.constData()),
                  static_cast<std::size_t>(body.size())))
        require(text.toUtf8() == body, "valid UTF-8 is read as UTF-8, without its leading mark");
    else
        require(text == QString::fromLatin1(bytes), "anything else is read as Latin-1");

    // These checks run one way only: a text that names the key but yields no path is accepted.
    if (!c.imagePath.isEmpty()) {
        require(text.contains(u"IMAGE_PATH", Qt::CaseInsensitive), "a path needs its key");
        require(text.contains(c.imagePath), "the path is written in the file as it stands");
        require(!c.imagePath.contains(u'\r') && !c.imagePath.contains(u'\n'),
                "the path holds no line end");
        require(!c.imagePath.contains(QChar(u'\0')), "a line with a NUL byte is skipped");
        require(!c.imagePath.startsWith(u' ') && !c.imagePath.endsWith(u' '),
                "spaces around the path are removed");
    }
    // Both screenshot checks search the whole text, not one line, so they are necessary conditions
    // and not the reader's full rule.
    if (c.showScreenshot)
        require(text.contains(u"SCREENSHOT", Qt::CaseInsensitive),
                "the button follows only its key");
    if (c.showScreenshot == true)
        require(text.contains(u"YES", Qt::CaseInsensitive), "shown only for yes");
    return 0;
}
