#pragma once

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWebEngineView>

#include "app/AppState.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "root/modMain.h"

// The plain popup views the engine opened for pages, outside the program's
// windows.
inline QList<QWebEngineView *> PopupViews() {
    QList<QWebEngineView *> views;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *view = qobject_cast<QWebEngineView *>(widget))
            if (view->objectName() == QLatin1String("webvanePopup")) views.append(view);
    return views;
}

// A main window made as the program makes it, loaded and shown; nullptr
// when it never shows.
inline frmMain *OpenMainWindow() {
    auto *window = NewBrowserWindow();
    Registry().MainWindow = window;
    window->Load();
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) return nullptr;
    return window;
}
