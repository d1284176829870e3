#pragma once

#include "kit/kit_message_keys.h"
#include "kit/net/w_cancel_token.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"

#include <QHash>
#include <QString>

// A registry of cancel tokens, one per item, from which any code can cancel the request that
// runs for an item. Each concrete registry supplies the item's key.
template <class Item> class CancelTokenUtils {
public:
    // The shared cancellation error is translated once, here.
    CancelTokenUtils()
        : m_cancelError(QStringLiteral("error"), wTr(Msg::commonCancelled))
    { }
    virtual ~CancelTokenUtils() = default;

    virtual QString getKey(const Item& item) const = 0;

    // A new token for the item. A token already stored under its key is replaced, not cancelled.
    WCancelTokenPtr add(const Item& item)
    {
        WCancelTokenPtr token = WCancelToken::create();
        m_tokens.insert(getKey(item), token);
        return token;
    }

    WCancelTokenPtr get(const Item& item) const { return m_tokens.value(getKey(item)); }

    // Cancels the item's token with the shared error and forgets it; nothing without a token.
    void cancel(const Item& item)
    {
        const WCancelTokenPtr token = m_tokens.take(getKey(item));
        if (token)
            token->cancel(m_cancelError);
    }

    // Forgets the item's token without cancelling it.
    void remove(const Item& item) { m_tokens.remove(getKey(item)); }

    const WException& cancelError() const { return m_cancelError; }

protected:
    QHash<QString, WCancelTokenPtr> m_tokens;

private:
    WException m_cancelError;
};
