#include "CurveSolver.h"

bool CurveSolver::step (double) noexcept
{
    return false;
}
