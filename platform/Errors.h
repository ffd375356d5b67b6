#pragma once
// The program's errors. A handler that Qt calls never lets one of these
// escape: the event guard shows its text in the error box.

#include <QString>
#include <exception>

// Base of every error the user may see; the text is what the error box shows.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The runtime's input/output error: a number and a text that depends on it only.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    int errorCode() const { return m_code; }
    static QString textFor(int errorCode);

private:
    int m_code;
};

// A text that is no number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened: "Datei %s kann nicht geöffnet werden. %s",
// the reason's first letter capitalised.
class EFOpenError : public Exception {
public:
    EFOpenError(const QString& path, const QString& reason);
};

// The window was closed while a handler pumped events: every running handler
// stops where it is. Not an Exception, so nothing shows it.
struct StopSignal {};
