/*
 * Runs each handler that Qt calls inside one try block and turns anything it throws into the error
 * box's text. A stop signal ends the call with no box.
 */
#include "EventGuard.h"

#include "Desktop.h"
#include "Errors.h"

#include <new>

QString errorBoxText(const QString& message)
{
    // A text ending in "r" gets a period, while one ending in ".", "!" or ")" stays as it is. An
    // empty text stays empty.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void guardedCall(const std::function<void()>& handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const StopSignal&) {
        return;
    } catch (const Exception& e) {
        message = e.message();
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Zu wenig Arbeitsspeicher");
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unbekannter Fehler");
    }
    // Shown outside the catch blocks: the box pumps events, and a nested
    // handler may throw again.
    Desktop::current().showError(errorBoxText(message));
}
