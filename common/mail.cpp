// STUB: placeholder until the owner lands this file.
// Mail hand-off of the message layer: with no mail code yet, nothing is mailed
// (the default settings mail nothing either).
int sendErrorMessageByMail(const char* /*text*/)
{
    return 0;
}
