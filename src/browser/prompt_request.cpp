/*
 * Lets one answer through: the other two answers set their flag before finish() emits, so a
 * listener of finished() can read it.
 */
#include "prompt_request.h"

void PromptRequest::finish(bool yes, const QString &fieldText)
{
    if (m_answered)
        return;
    m_answered = true;
    Q_EMIT finished(yes, yes ? fieldText : QString());
}

void PromptRequest::finishAlternative()
{
    if (m_answered)
        return;
    m_alternative = true;
    finish(false);
}

void PromptRequest::finishKeepBoth()
{
    if (m_answered)
        return;
    m_keepBoth = true;
    finish(false);
}
