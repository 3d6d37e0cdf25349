/*
 * Maps a failed account operation's stored exception to the text the user reads, by rethrowing it
 * and catching it by type.
 */
#include "app/ui/account/account_error_text.h"

#include "app/l10n/l10n_binding.h"
#include "app/services/account/api_client.h"
#include "app/services/account/api_exception.h"

namespace pv {

QString accountErrorText(const QWidget* context, std::exception_ptr error)
{
    const QString generic = tr2(context, QStringLiteral("Une erreur est survenue."), QStringLiteral("Something went wrong."));
    try {
        // A null pointer skips the rethrow and gets the generic text, as does any exception type
        // not caught by name below.
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.message().empty() ? generic : QString::fromStdString(e.message());
    } catch (const ApiClient::NetworkError&) {
        return tr2(context, QStringLiteral("Service injoignable. Vérifiez la connexion et réessayez."),
                   QStringLiteral("The service cannot be reached. Check the connection and try again."));
    } catch (...) {
    }
    return generic;
}

}  // namespace pv
