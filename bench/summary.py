#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""summary.py RESULTS [GOALS]: one table of every figure the benchmarks
recorded in RESULTS (lines of program, case, value, unit, tab-separated), each
beside its goal from GOALS (bench/goals.tsv unless given): met, not met, or no
goal; a goal that no figure reached reads "not measured". Prints only: the
exit status is 0 whatever was met, and 1 when a file cannot be read."""
import os
import sys

COMPARE = {
    ">=": lambda value, goal: value >= goal,
    ">": lambda value, goal: value > goal,
    "<=": lambda value, goal: value <= goal,
    "<": lambda value, goal: value < goal,
}


def read_rows(path, columns):
    """The tab-separated rows of a file, without blank lines and # comments."""
    rows = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != columns:
                raise ValueError(f"{path}:{number}: {len(fields)} fields, not {columns}")
            rows.append(fields)
    return rows


def parse_goal(text, where):
    """(operator, number) of a goal such as '>= 0.95', or None for '-'."""
    if text.strip() == "-":
        return None
    operator, _, number = text.strip().partition(" ")
    if operator not in COMPARE:
        raise ValueError(f"{where}: goal '{text}' is not one of {' '.join(COMPARE)} followed by a number")
    return operator, float(number)


def shown(value):
    """A value with as many decimals as its size needs."""
    if 0 < abs(value) < 0.01:
        return f"{value:.2g}"
    if abs(value) >= 1000:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def short(program):
    """quor_riff_bench as riff."""
    if program.startswith("quor_"):
        program = program[len("quor_"):]
    return program[:-len("_bench")] if program.endswith("_bench") else program


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    goals_path = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "goals.tsv")
    try:
        results = read_rows(argv[1], 4)
        goals = read_rows(goals_path, 3)
        parsed = {(program, case): parse_goal(goal, f"{goals_path}: {program} {case}")
                  for program, case, goal in goals}
        # The last figure of a case stands when a program ran more than once.
        figures = {}
        for program, case, value, unit in results:
            figures[(program, case)] = (float(value), unit)
    except (OSError, ValueError) as error:
        print(f"summary: {error}", file=sys.stderr)
        return 1

    order = [(program, case) for program, case, _ in goals]
    order += [key for key in figures if key not in parsed]
    table = []
    met = missed = unmeasured = 0
    for key in dict.fromkeys(order):
        goal = parsed.get(key)
        goal_text = "-" if goal is None else f"{goal[0]} {goal[1]:g}"
        if key not in figures:
            if goal is None:
                continue
            unmeasured += 1
            table.append((short(key[0]), key[1], "", "", goal_text, "not measured"))
            continue
        value, unit = figures[key]
        if goal is None:
            verdict = "no goal"
        elif COMPARE[goal[0]](value, goal[1]):
            verdict, met = "met", met + 1
        else:
            verdict, missed = "NOT MET", missed + 1
        table.append((short(key[0]), key[1], shown(value), unit, goal_text, verdict))

    headers = ("benchmark", "case", "value", "unit", "goal", "")
    widths = [max(len(str(row[i])) for row in [headers, *table]) for i in range(len(headers))]
    print("\n== every benchmark beside its goal")
    for row in [headers, *table]:
        cells = [str(cell).ljust(width) if i in (0, 1, 3) else str(cell).rjust(width)
                 for i, (cell, width) in enumerate(zip(row, widths))]
        cells[5] = str(row[5])
        print("  " + "  ".join(cells).rstrip())
    print(f"\n{met} of {met + missed + unmeasured} goals met, {missed} not met, {unmeasured} not measured")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
