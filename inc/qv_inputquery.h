// One query section of a results file: the query's title, charge, mass
// range, its three fragment peak lists and its sequence, composition and tag
// search terms. Read once from the results file; keeps no link to it.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace quelto_varnhal {

class qv_vornixresfile;

class qv_inputquery {
public:
    // A peak: (mass, intensity).
    typedef std::pair<double, double> peak;
    typedef std::vector<peak> peakList;

    static constexpr int NUM_TERMS = 20;
    static constexpr int NUM_PEAK_LISTS = 3;

    qv_inputquery(const qv_vornixresfile& file, int query);
    virtual ~qv_inputquery();

    const std::string& getRawTitle() const { return rawTitle; }
    // The title with its %XX escapes decoded.
    const std::string& getTitle() const { return title; }
    const std::string& getCharge() const { return charge; }

    // Term i for i from 1 to 20; empty otherwise.
    std::string getSeq(int i) const;
    std::string getComp(int i) const;
    std::string getTag(int i) const;

    double getMassMin() const { return massMin; }
    double getMassMax() const { return massMax; }
    int getNumVals() const { return numVals; }
    int getNumUsed() const { return numUsed; }
    double getIntMin() const { return intMin; }
    double getIntMax() const { return intMax; }
    double getPepTol() const { return pepTol; }
    const std::string& getPepTolUnits() const { return pepTolUnits; }

    // The "Ions%d" text i (1 to 3) as read; empty otherwise.
    std::string getIonsText(int i) const;
    // A copy of peak list i (1 to 3); empty otherwise.
    peakList getPeakList(int i) const;
    int getNumberOfPeaks(int i) const;
    // Peak j (from 1) of list i; 0 when either is out of range.
    double getPeakMass(int i, int j) const;
    double getPeakIntensity(int i, int j) const;
    double getTotalIonsIntensity() const;

    // "peptol(<tolerance>,<units>)", or empty when the tolerance is 0.
    std::string getPepTolString() const;

    // Parses "Ions%d" text i into peak list i.
    void fillPeakList(int i);

    // The title's %XX escapes decoded; a '%' with fewer than two characters
    // behind it stays as it is.
    static std::string decodeTitle(const std::string& stored);

private:
    const peak* findPeak(int i, int j) const;

    std::string rawTitle;
    std::string title;
    std::string charge;
    std::array<std::string, NUM_TERMS> seq;
    std::array<std::string, NUM_TERMS> comp;
    std::array<std::string, NUM_TERMS> tag;
    double massMin = 0.0;
    double massMax = 0.0;
    int numVals = 0;
    int numUsed = 0;
    std::array<std::string, NUM_PEAK_LISTS> ionsText;
    std::array<peakList, NUM_PEAK_LISTS> peakLists;
    double intMax = 0.0;
    double intMin = 0.0;
    double pepTol = 0.0;
    std::string pepTolUnits;
};

}  // namespace quelto_varnhal
