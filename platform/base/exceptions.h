#pragma once
// The exception classes every failure of the program travels in. Handlers never catch them
// locally; the guard hands them to the application object.

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)) {}
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override;

private:
    QString message_;
    mutable std::string utf8_;
};

// Silent abort: the application object drops it without a report.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    using Exception::Exception;
};

// A failed allocation, in the words every other report uses. Building it allocates nothing.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(QStringLiteral("Out of memory")) {}
};

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

class EUpdateError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception(QStringLiteral("Invalid class typecast")) {}
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created or written.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
