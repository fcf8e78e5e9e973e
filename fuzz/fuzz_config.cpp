// The settings reader: any bytes give at most the two keys' effects.
#include "app/app_config.h"
#include "fuzz/fuzz_util.h"

using namespace kestavo;
using namespace kestavo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const AppConfig c = parseConfigText(bytes);
    const QString text = QString::fromLatin1(bytes);

    if (bytes.contains('\0')) {
        require(c.imagePath.isEmpty() && !c.showScreenshot, "a binary file changes nothing");
        return 0;
    }
    if (!c.imagePath.isEmpty()) {
        require(text.contains(u"IMAGE_PATH", Qt::CaseInsensitive), "a path needs its key");
        require(text.contains(c.imagePath), "the path is written in the file as it stands");
        require(!c.imagePath.contains(u'\r') && !c.imagePath.contains(u'\n'),
                "the path holds no line end");
        require(!c.imagePath.startsWith(u' ') && !c.imagePath.endsWith(u' '),
                "spaces around the path are removed");
    }
    if (c.showScreenshot)
        require(text.contains(u"SCREENSHOT", Qt::CaseInsensitive),
                "the button follows only its key");
    if (c.showScreenshot == true)
        require(text.contains(u"YES", Qt::CaseInsensitive), "shown only for yes");
    return 0;
}
