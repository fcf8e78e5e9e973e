// Answering a save dialog in a test as a user may: the whole path typed into its name box.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

/// When `modal` is a file dialog, types `path` into its name box and accepts it (rejects it,
/// failing the test, when it has no name box) and returns true; otherwise returns false.
inline bool answerSaveDialog(QWidget* modal, const QString& path) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog)
        return false;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << "no file name box in the save dialog";
        dialog->reject();
        return true;
    }
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept(); // public as a QDialog
    return true;
}
