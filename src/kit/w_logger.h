#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>

// A tagged logger: every line is "[tag] message". Its lines are development
// diagnostics and print only in development builds.
class WLogger {
public:
    explicit WLogger(QString tag) : m_tag(std::move(tag)) {}

    static WLogger& instance();

    const QString& tag() const { return m_tag; }

    void error(const QString& message) const;
    // Null values are left out; the rest are joined with one blank (up to seven in all).
    void warning(std::initializer_list<QVariant> values) const;
    void warning(const QString& message) const { warning({QVariant(message)}); }

    // The text of the line either call writes.
    QString errorLine(const QString& message) const;
    QString warningLine(std::initializer_list<QVariant> values) const;

    // Development line without a tag, e.g. "err: " + failure. Development builds only.
    static void dev(const QString& line);
    // A line printed to standard output in every build.
    static void printed(const QString& line);
    // True when development lines are printed in this build.
    static bool developmentBuild();

private:
    QString m_tag;
};
