// Attendance cards of teachers.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Database.h"

using namespace actionsupport;

namespace {

// Having no card is a normal answer: the status is still ok, with flag false and an empty cardNo.
Json::Value isBinding(ActionContext &context)
{
    const auto row = context.db().queryOne("SELECT card_no FROM cards WHERE user_id = ?", {context.userId()});
    auto value = reply::ok();
    value["flag"] = row.has_value();
    value["cardNo"] = row ? row->text("card_no") : "";
    return value;
}

Json::Value bindCard(ActionContext &context)
{
    const auto cardNo = context.form().value("cardSignature");
    if (cardNo.empty() || !fitsLength(cardNo, 64))
        return reply::status(-155);
    auto &db = context.db();
    // Spans the ownership check and both updates, so that they take effect together at the commit.
    Database::Transaction transaction(db);
    // The LEFT JOIN keeps cards without a holder in the result; an inner join would make a free
    // card look unknown.
    const auto card = db.queryOne("SELECT c.user_id, c.school_id, u.role FROM cards c "
                                  "LEFT JOIN users u ON u.id = c.user_id WHERE c.card_no = ?",
                                  {cardNo});
    if (!card || card->integer("school_id") != schoolOf(db, context.userId()))
        return reply::status(-155);
    // The caller's own card passes and is simply bound again. Otherwise the status tells whether a
    // parent (-153) or somebody else (-154) holds it.
    if (!card->isNull("user_id") && card->integer("user_id") != context.userId())
        return reply::status(card->integer("role") == Parent ? -153 : -154);
    // A teacher carries one card: binding a new one releases the old one.
    db.run("UPDATE cards SET user_id = NULL WHERE user_id = ?", {context.userId()});
    // Must follow the release above; the other way round, the new card would be released too.
    db.run("UPDATE cards SET user_id = ? WHERE card_no = ?", {context.userId(), cardNo});
    transaction.commit();
    return reply::ok();
}

Json::Value unbindCard(ActionContext &context)
{
    const auto changed = context.db().run("UPDATE cards SET user_id = NULL WHERE user_id = ?", {context.userId()});
    // No changed row means that the caller had no card, reported as -159.
    return reply::status(changed > 0 ? 1 : -159);
}

} // namespace

void registerCardActions(ActionRegistry &registry)
{
    registry.add("card_isBindingByUserId.action", Access::SignedIn, isBinding);
    // Binding and unbinding name the right "card.bind"; looking up one's own card needs just a
    // sign-in.
    registry.add("card_bindingTeacher.action", Action{Access::SignedIn, "card.bind", bindCard});
    registry.add("card_unbindingTeacher.action", Action{Access::SignedIn, "card.bind", unbindCard});
}
