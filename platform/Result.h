#pragma once
// The one error form of APIs that do not throw: a value, or the German text of
// what went wrong. Result<> carries no value.
//
//     Result<QByteArray> r = readFile(name);
//     if (!r)
//         return ResultError(r.error());
//     use(*r);
#include "platform/SoftAssert.h"

#include <QString>

#include <type_traits>
#include <utility>

class ResultError
{
public:
    explicit ResultError(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

template<typename T = void>
class [[nodiscard]] Result
{
    static_assert(std::is_default_constructible_v<T>, "an error gives a default value when it is read");

public:
    Result(const T &value) : m_value(value) {}
    Result(T &&value) : m_value(std::move(value)) {}
    Result(const ResultError &error) : m_ok(false), m_error(error.message()) {}

    bool has_value() const { return m_ok; }
    explicit operator bool() const { return has_value(); }

    // Reading the value of an error is the caller's fault: it is logged as a soft
    // assert naming the error, and gives the error's own default value (T()), never
    // an undefined read.
    T &value() & { return checked(*this); }
    const T &value() const & { return checked(*this); }
    T &&value() && { return std::move(checked(*this)); }
    T &operator*() & { return checked(*this); }
    const T &operator*() const & { return checked(*this); }
    T *operator->() { return &checked(*this); }
    const T *operator->() const { return &checked(*this); }
    T value_or(T fallback) const { return m_ok ? m_value : std::move(fallback); }

    // Empty for a value.
    const QString &error() const { return m_error; }

private:
    template<typename Self>
    static auto &checked(Self &self)
    {
        HS_ASSERT_TEXT(self.has_value(), QStringLiteral("value of an error read: ") + self.m_error, (void)0);
        return self.m_value;
    }

    T m_value{};
    bool m_ok = true;
    QString m_error;
};

template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(const ResultError &error) : m_ok(false), m_error(error.message()) {}

    bool has_value() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString &error() const { return m_error; }

private:
    bool m_ok = true;
    QString m_error;
};

inline const Result<> ResultOk;
