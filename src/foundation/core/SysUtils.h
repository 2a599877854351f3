#pragma once
// The runtime's base error classes and the assertion routine. Every error of the system derives from
// Exception and carries an English message; consistency checks raise EAssertionFailed.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(const QString& message) : FMessage(message), FUtf8(message.toUtf8()) {}
  ~Exception() override = default;

  const QString& Message() const noexcept { return FMessage; }
  void SetMessage(const QString& message) {
    FMessage = message;
    FUtf8 = message.toUtf8();
  }
  const char* what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QByteArray FUtf8;
};

// A consistency check failed; "Assertion failure" unless the check gives a text.
class EAssertionFailed : public Exception {
public:
  using Exception::Exception;
};

// Malformed input met by a conversion routine.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A bad argument passed to a routine.
class EArgumentException : public Exception {
public:
  using Exception::Exception;
};

// A file or folder operation failed.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

// A routine the caller may not use in this state.
class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

// An index, count or size outside the range a container allows.
class ERangeError : public Exception {
public:
  using Exception::Exception;
};

// The message of an exception: Exception's message, what() of other standard exceptions; empty for
// no exception.
QString ExceptionMessage(const std::exception_ptr& error);

// Raises EAssertionFailed when Condition is false. Unlike assert(), it holds in every build.
void Assert(bool condition, const QString& message = QString());
