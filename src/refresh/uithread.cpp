/*
 * Runs a function on the UI thread from any thread: directly when already there or without an
 * application, otherwise by a blocking queued call.
 */
#include "uithread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace orvane {

void onUiThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(
        app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

} // namespace orvane
