#include "asyncdialogs.h"

#include <QPointer>
#include <QTimer>

void AsyncDialogs::open(QDialog &dialog)
{
    const ExecHandler handler = takeExecHandler(dialog, QStringLiteral("open"));
    dialog.show();
    if (!handler) {
        return;
    }
    const QPointer<QDialog> window(&dialog);
    QTimer::singleShot(0, &dialog, [window, handler] {
        if (window) {
            handler(*window);
        }
    });
}

QStringList AsyncDialogs::openNames() const
{
    QStringList names;
    for (const Shown &s : shown) {
        if (s.kind == u"open") {
            names.append(s.objectName);
        }
    }
    return names;
}
