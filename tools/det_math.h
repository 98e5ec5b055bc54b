// The few functions of real numbers the asset makers need, written with
// nothing but IEEE additions, multiplications and divisions, so that the
// generated pictures and sounds come out the same to the byte on every
// processor and with every C library (the library's sin and exp may pick a
// different code path per processor). std::sqrt, std::floor and std::ldexp
// are exact by the IEEE standard and are used as they are.
#pragma once

#include <cmath>

namespace det {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Sine and cosine of r for |r| <= pi / 4: Taylor series to the 17th and 16th
// power, good to well under one unit in the last place of a double.
inline double SinSmall(double r) {
    const double r2 = r * r;
    double term = r;
    double sum = r;
    for (int n = 2; n <= 16; n += 2) {
        term = -term * r2 / static_cast<double>(n * (n + 1));
        sum += term;
    }
    return sum;
}

inline double CosSmall(double r) {
    const double r2 = r * r;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 15; n += 2) {
        term = -term * r2 / static_cast<double>(n * (n + 1));
        sum += term;
    }
    return sum;
}

// x = k * pi / 2 + r with |r| <= pi / 4; the quarter turn is split in two
// parts so that the reduction keeps its precision for |x| up to a few
// thousand radians, far more than any drawing or sound here asks for.
inline void ReduceQuarterTurns(double x, double* r, int* quadrant) {
    constexpr double kHalfPiHigh = 1.57079632673412561417;  // 33 significant bits
    constexpr double kHalfPiLow = 6.07710050650619224932e-11;
    const double k = std::floor(x / (kPi / 2.0) + 0.5);
    *r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
    const long long whole = static_cast<long long>(k);
    *quadrant = static_cast<int>(((whole % 4) + 4) % 4);
}

inline double Sin(double x) {
    double r = 0.0;
    int quadrant = 0;
    ReduceQuarterTurns(x, &r, &quadrant);
    switch (quadrant) {
        case 0:
            return SinSmall(r);
        case 1:
            return CosSmall(r);
        case 2:
            return -SinSmall(r);
        default:
            return -CosSmall(r);
    }
}

inline double Cos(double x) {
    double r = 0.0;
    int quadrant = 0;
    ReduceQuarterTurns(x, &r, &quadrant);
    switch (quadrant) {
        case 0:
            return CosSmall(r);
        case 1:
            return -SinSmall(r);
        case 2:
            return -CosSmall(r);
        default:
            return SinSmall(r);
    }
}

// e^x for |x| below about 700: x = k ln 2 + r, a Taylor series for e^r and an
// exact scaling by 2^k.
inline double Exp(double x) {
    constexpr double kLn2High = 6.93147180369123816490e-01;
    constexpr double kLn2Low = 1.90821492927058770002e-10;
    constexpr double kLn2 = 0.69314718055994530942;
    if (x < -700.0) {
        return 0.0;
    }
    const double k = std::floor(x / kLn2 + 0.5);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 18; ++n) {
        term = term * r / static_cast<double>(n);
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

// Natural logarithm for x > 0: x = m 2^e with m in [sqrt(1/2), sqrt(2)) and
// ln m = 2 atanh((m - 1) / (m + 1)) summed as a series.
inline double Log(double x) {
    constexpr double kLn2 = 0.69314718055994530942;
    constexpr double kRootHalf = 0.70710678118654752440;
    int e = 0;
    double m = std::frexp(x, &e);  // m in [1/2, 1)
    if (m < kRootHalf) {
        m *= 2.0;
        e -= 1;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double power = s;
    double sum = 0.0;
    for (int n = 1; n <= 41; n += 2) {
        sum += power / static_cast<double>(n);
        power *= s2;
    }
    return 2.0 * sum + static_cast<double>(e) * kLn2;
}

inline double Pow(double base, double exponent) {
    return base <= 0.0 ? 0.0 : Exp(exponent * Log(base));
}

// Angle of the point (x, y) from the x axis, in (-pi, pi].
inline double Atan2(double y, double x) {
    if (x == 0.0 && y == 0.0) {
        return 0.0;
    }
    // atan of t in [0, 1] by halving the angle twice, then a series.
    auto atan01 = [](double t) {
        double u = t / (1.0 + std::sqrt(1.0 + t * t));  // tan of half the angle
        u = u / (1.0 + std::sqrt(1.0 + u * u));         // and of half again
        const double u2 = u * u;
        double power = u;
        double sum = 0.0;
        for (int n = 1; n <= 29; n += 2) {
            sum += ((n / 2) % 2 == 0 ? power : -power) / static_cast<double>(n);
            power *= u2;
        }
        return 4.0 * sum;
    };
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    double angle = ay <= ax ? atan01(ay / ax) : kPi / 2.0 - atan01(ax / ay);
    if (x < 0.0) {
        angle = kPi - angle;
    }
    return y < 0.0 ? -angle : angle;
}

inline double Clamp(double value, double low, double high) {
    return value < low ? low : (value > high ? high : value);
}

inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// 0 below edge0, 1 above edge1, a smooth S between.
inline double SmoothStep(double edge0, double edge1, double x) {
    const double t = Clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace det
