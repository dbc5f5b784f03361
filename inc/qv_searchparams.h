// Typed access to the parameters of a search (the results file's parameters
// section) and to the masses it used (the masses section). Holds no values:
// every getter looks its key up in the results file when it is called.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <string>

namespace quelto_varnhal {

class qv_vornixresfile;

class qv_searchparams {
public:
    explicit qv_searchparams(const qv_vornixresfile& file);
    virtual ~qv_searchparams();
    qv_searchparams(const qv_searchparams&) = delete;
    qv_searchparams& operator=(const qv_searchparams&) = delete;

    // Texts of the parameters section; empty when missing.
    std::string getCOM() const;
    std::string getTOLU() const;
    std::string getITOLU() const;
    std::string getDB() const;
    std::string getMODS() const;
    std::string getMASS() const;
    std::string getCLE() const;
    std::string getFILENAME() const;
    std::string getQUE() const;
    std::string getSEARCH() const;
    std::string getUSERNAME() const;
    std::string getUSEREMAIL() const;
    std::string getCHARGE() const;
    std::string getINTERMEDIATE() const;
    std::string getFORMAT() const;
    std::string getFORMVER() const;
    std::string getIT_MODS() const;
    std::string getTAXONOMY() const;
    std::string getREPTYPE() const;
    std::string getACCESSION() const;
    std::string getINSTRUMENT() const;
    std::string getRULES() const;
    // "USER%02d" with i.
    std::string getUSERField(int i) const;

    // True when the value in upper case is "ON".
    bool getOVERVIEW() const;
    bool getICAT() const;
    // True when the value read as an integer is 1.
    bool getERRORTOLERANT() const;

    // Integers of the parameters section; -1 when missing.
    int getSUBCLUSTER() const;
    int getREPORT() const;
    int getUSERID() const;
    int getPFA() const;
    int getSEG() const;

    // Reals of the parameters section; 0 when missing.
    double getPRECURSOR() const;
    double getITOL() const;
    double getTOL() const;

    // Masses section; 0 when missing. A residue outside 'A'..'Z' gives 0.
    double getResidueMass(char residue) const;
    double getElectronMass() const;
    double getNitrogenMass() const;
    double getCarbonMass() const;
    double getOxygenMass() const;
    double getHydrogenMass() const;
    double getNTermMass() const;
    double getCTermMass() const;
    // Variable modification i ("delta%d" = "<delta>,<name>").
    std::string getVarModsName(int i) const;
    double getVarModsDelta(int i) const;
    double getVarModsNeutralLoss(int i) const;

    // Every parameter whose key begins with '_', as "key=value\n" lines in
    // key order.
    std::string getAllUSERParams() const;
    // The results file name of the parent search of an error-tolerant search,
    // with its file number unscrambled when the server scrambles links.
    std::string getErrTolParentFilename() const;

    // The digits a scrambled file number stands for; empty for a text of
    // more than 10 characters or a character outside its place's row.
    std::string decryptNumber(const std::string& scrambled) const;

private:
    std::string parameter(const char* key) const;
    bool parameterIsOn(const char* key) const;
    int parameterInt(const char* key) const;
    double parameterDouble(const char* key) const;
    std::string massText(const char* key) const;
    double mass(const char* key) const;

    const qv_vornixresfile& file_;
};

}  // namespace quelto_varnhal
