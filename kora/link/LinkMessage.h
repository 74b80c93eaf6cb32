#pragma once
// What the link has to tell the user. The link shows no box: it hands the message
// to the window side (LinkHost::ShowMessage), which shows it as an error or an
// information box.
#include <QString>

struct LinkMessage
{
    enum class Kind { Error, Information };

    Kind kind = Kind::Information;
    QString text;

    static LinkMessage error(const QString &text) { return {Kind::Error, text}; }
    static LinkMessage information(const QString &text) { return {Kind::Information, text}; }
    bool operator==(const LinkMessage &) const = default;
};
