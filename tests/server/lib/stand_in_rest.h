#pragma once

#include "stand_in_oauth.h"
#include "stand_in_store.h"
#include "stand_in_types.h"

namespace testserver {

// The REST side of the stand-in: the kit's endpoints, the account calls, the app's "/zub_"
// services and a generic in-memory resource for every other path. Answers are envelopes.
class StandInRest {
public:
    // `oauth` tells the identity tokens a binding presents.
    StandInRest(StandInStore& store, const StandInOAuth& oauth)
        : m_store(store)
        , m_oauth(oauth)
    { }

    // `subPath` is the request's path after "/rest", such as "/zub_notes/7".
    Reply handle(const LoggedRequest& request, const QString& subPath);

private:
    struct Call {
        const LoggedRequest& request;
        QString method; // upper case
        QString resource; // first segment: "zub_notes"
        QString id; // second segment, null when absent
        Json params; // the query (GET) or the JSON body (other methods), always an object
    };

    Json* currentUser(const Call& call);
    Json forStorage(const Call& call) const;
    bool visible(const Call& call, const Json& record);

    // Kit and account endpoints.
    std::optional<Reply> kitRoute(Call& call);
    Reply createUser(Call& call);
    Reply updateUser(Call& call);
    Reply migrate(Call& call);
    Reply migrationCheck(Call& call);

    // The app's services that are not plain resources (stand_in_services.cpp).
    std::optional<Reply> serviceRoute(Call& call);
    Reply upload(Call& call);
    Reply roughNotes(Call& call);
    Reply mergeNotebook(Call& call);
    Reply title(Call& call);
    Reply transcribe(Call& call);
    Reply transcribeJob(Call& call);
    Reply website(Call& call);
    Reply postsByIds(Call& call);
    Reply outline(Call& call);
    Reply podcastCreate(Call& call);
    Reply podcastGet(Call& call);
    Reply brainrotCreate(Call& call);
    Reply brainrotGet(Call& call);
    Reply quiz(Call& call);
    Reply translation(Call& call);
    Reply faq(Call& call);
    Reply recorderImport(Call& call);
    QString sourceTitle(const Json* source, const Json& urls) const;
    // Gives a signing-in account what the store's grants say.
    void grantUser(Json& user);
    Reply chatCreate(Call& call);

    // Notes and user templates (stand_in_notes.cpp).
    std::optional<Reply> noteRoute(Call& call);

    // The user's settings record (stand_in_settings.cpp).
    std::optional<Reply> settingsRoute(Call& call);

    // Publishing profiles and the post history (stand_in_publish.cpp).
    std::optional<Reply> publishRoute(Call& call);
    // Verified phone numbers and recorded outgoing calls (stand_in_phone.cpp).
    std::optional<Reply> phoneRoute(Call& call);
    Reply phoneVerification(Call& call);
    Reply outgoingCall(Call& call);

    // Generic resource: create, list, get, update, remove.
    Reply generic(Call& call);
    Reply genericList(Call& call, bool newestFirst = false);

    Json createRecord(Call& call, const QString& resource, Json record);

    StandInStore& m_store;
    const StandInOAuth& m_oauth;
};

} // namespace testserver
