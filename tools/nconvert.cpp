// nconvert: converts a picture file to PNG, as the screenshot export asks of it.
//
//   nconvert [-out png] [-transpcolor R G B] [-colors N] [-quiet] [-crop X Y W H] [-D] FILE
//
// The PNG is written beside FILE, under its name with the extension png. -D deletes FILE
// once the PNG is written. Exit status 0 on success, 1 when the conversion failed, 2 for a
// wrong command line; the source is kept on any failure. Its options keep the single-dash
// form the screenshot export passes ("-out png", "-crop X Y W H"), which cli::parse() does
// not read; its exit statuses and its messages are the other command lines' own
// (tools/cli/exit_status.h). The work is tools/picture/picture_convert.h's.

#include "tools/cli/exit_status.h"
#include "tools/picture/picture_convert.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();

    kestavo::picture::ConvertRequest request;
    const QString error = kestavo::picture::readArguments(args, request);
    const auto say = [&](const QString& text) {
        if (!request.quiet)
            kestavo::cli::say("nconvert", qPrintable(text));
    };
    if (!error.isEmpty()) {
        say(error);
        say(QStringLiteral("usage: nconvert [-out png] [-transpcolor R G B] [-colors N] "
                           "[-quiet] [-crop X Y W H] [-D] FILE"));
        return kestavo::cli::kWrongOption;
    }
    const QString failure = kestavo::picture::convertToPng(request);
    if (!failure.isEmpty()) {
        say(failure);
        return kestavo::cli::kFailed;
    }
    return 0;
}
