#pragma once
// The one error form of APIs that do not throw: a value, or the German text of
// what went wrong. Result<> carries no value.
//
//     Result<QByteArray> r = readFile(name);
//     if (!r)
//         return ResultError(r.error());
//     use(*r);
#include <QString>

#include <optional>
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
public:
    Result(const T &value) : m_value(value) {}
    Result(T &&value) : m_value(std::move(value)) {}
    Result(const ResultError &error) : m_error(error.message()) {}

    bool has_value() const { return m_value.has_value(); }
    explicit operator bool() const { return has_value(); }

    T &value() & { return *m_value; }
    const T &value() const & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    T &operator*() & { return *m_value; }
    const T &operator*() const & { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }
    T value_or(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // Empty for a value.
    const QString &error() const { return m_error; }

private:
    std::optional<T> m_value;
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
