#pragma once

#include <QList>

namespace testsupport {

// One member of every record of a list, in list order.
template <class Record, class Member> QList<Member> pluck(const QList<Record>& list, Member Record::*member)
{
    QList<Member> values;
    values.reserve(list.size());
    for (const Record& record : list)
        values.append(record.*member);
    return values;
}

} // namespace testsupport
