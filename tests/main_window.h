// Opening the program's main window in a test, as the program opens it.
#pragma once

#include "app/main_window/form1.h"

#include <QDir>
#include <QTest>
#include <memory>

/// The main window, loaded with the settings of `configFolder` (by default a folder that does
/// not exist, so no settings file) and shown; empty when it could not be shown.
inline std::unique_ptr<kestavo::Form1>
openMainWindow(const QString& configFolder = QDir::tempPath() + "/no-such-folder") {
    auto form = std::make_unique<kestavo::Form1>();
    form->load(configFolder);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}
