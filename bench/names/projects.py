#!/usr/bin/env python3
"""Writes the projects the names bench speaks about, each a git work tree:

- tidewater: a Python service that predicts tides from station readings;
- pantry: a TypeScript web app that plans meals from a pantry's stock;
- berthing: a Go service that gives ships arriving at a port their berths
  (the second held-out set's project, held_out_fresh.tsv).

Usage: bench/names/projects.py OUT_FOLDER   (makes OUT_FOLDER/tidewater, OUT_FOLDER/pantry and
       OUT_FOLDER/berthing; a project whose folder is there already is left as it is)
"""
import subprocess
import sys
from pathlib import Path

TIDEWATER = {
    "README.md": "# tidewater\n\nTide predictions from station readings.\n",
    "pyproject.toml": "[project]\nname = \"tidewater\"\nversion = \"0.3.1\"\n",
    "tidewater/__init__.py": "from .harmonics import HarmonicModel\n",
    "tidewater/harmonics.py": '''
import math

MAX_CONSTITUENTS = 37
DEFAULT_EPOCH = 1983


class HarmonicModel:
    def __init__(self, constituents):
        self.constituents = constituents

    def predict_height(self, when):
        return sum(c.amplitude * math.cos(c.speed * when + c.phase) for c in self.constituents)

    def fit_constituents(self, readings):
        return [fit_one(r) for r in readings]


def fit_one(reading):
    return reading


def nodal_correction(year):
    return year - DEFAULT_EPOCH
''',
    "tidewater/stations.py": '''
class StationRegistry:
    def __init__(self):
        self.stations = {}

    def load_station_list(self, path):
        pass

    def find_nearest_station(self, lat, lon):
        pass


def parse_station_id(text):
    return text.strip()


STATION_CACHE_SIZE = 512
''',
    "tidewater/readings.py": '''
from dataclasses import dataclass


@dataclass
class WaterLevelReading:
    station_id: str
    height_cm: float


def read_csv_export(path):
    pass


def drop_outliers(readings, kwargs=None):
    pass


def resample_hourly(readings):
    pass
''',
    "tidewater/api/server.py": '''
def create_app(config):
    pass


def handle_forecast_request(request):
    pass


def render_tide_table(rows):
    pass


RATE_LIMIT_PER_MINUTE = 60
''',
    "tidewater/api/auth.py": '''
class TokenVerifier:
    def verify_bearer_token(self, header):
        pass


def load_signing_keys(cfg):
    pass
''',
    "tidewater/cli.py": '''
import argparse


def build_arg_parser():
    return argparse.ArgumentParser()


def run_backfill(args):
    pass
''',
    "tests/test_harmonics.py": '''
def test_predict_height_at_epoch():
    pass


def test_nodal_correction_is_zero():
    pass
''',
    "tests/test_stations.py": '''
def test_find_nearest_station():
    pass
''',
    "scripts/sync_noaa.sh": '''#!/bin/sh
fetch_station_batch() {
  curl -s "$1"
}
''',
    "docs/forecast_format.md": "# Forecast format\n",
}

PANTRY = {
    "README.md": "# pantry\n\nMeal plans from what is in the pantry.\n",
    "package.json": '{"name": "pantry", "version": "1.4.0"}\n',
    "tsconfig.json": '{"compilerOptions": {"strict": true}}\n',
    "src/index.ts": '''
import { createStore } from "./store/createStore";
export const APP_VERSION = "1.4.0";
createStore();
''',
    "src/store/createStore.ts": '''
export interface PantryState {
  items: PantryItem[];
}
export function createStore(): PantryState {
  return { items: [] };
}
export const MAX_UNDO_STEPS = 50;
''',
    "src/store/pantrySlice.ts": '''
export function addPantryItem(state: PantryState, item: PantryItem) {}
export function removeExpiredItems(state: PantryState, now: Date) {}
export const selectLowStock = (state: PantryState) => state.items;
''',
    "src/models/PantryItem.ts": '''
export interface PantryItem {
  barcode: string;
  quantityGrams: number;
}
export type ShelfLife = number;
export function parseBarcode(text: string): string { return text; }
''',
    "src/models/Recipe.ts": '''
export class Recipe {
  scaleServings(factor: number) {}
  missingIngredients(stock: PantryItem[]) {}
}
export enum MealSlot { Breakfast, Lunch, Dinner }
''',
    "src/planner/MealPlanner.ts": '''
export class MealPlanner {
  buildWeeklyPlan(recipes: Recipe[]) {}
  scoreRecipeFit(recipe: Recipe) {}
}
export const DEFAULT_PLAN_DAYS = 7;
''',
    "src/planner/shoppingList.ts": '''
export function mergeShoppingLists(a: string[], b: string[]) {}
export function groupByAisle(items: string[]) {}
''',
    "src/components/RecipeCard.tsx": '''
export function RecipeCard(props: { recipe: Recipe }) { return null; }
export function useRecipeImage(url: string) {}
''',
    "src/components/PantryGrid.tsx": '''
export const PantryGrid = () => null;
function handleDropItem(event: DragEvent) {}
''',
    "src/api/fetchRecipes.ts": '''
export async function fetchRecipes(query: string) {}
export async function fetchNutritionFacts(id: string) {}
const API_BASE_URL = "https://example.invalid";
''',
    "src/utils/unitConversion.ts": '''
export function gramsToOunces(grams: number) { return grams / 28.35; }
export function normalizeUnitName(unit: string) { return unit; }
''',
    "test/mealPlanner.test.ts": '''
describe("MealPlanner", () => {});
''',
}

BERTHING = {
    "README.md": "# berthing\n\nBerths for ships arriving at a port, planned against the tide.\n",
    "go.mod": "module example.invalid/berthing\n\ngo 1.21\n",
    "Makefile": "build:\n\tgo build ./cmd/berthd\n\ntest:\n\tgo test ./...\n",
    "cmd/berthd/main.go": """
package main

func main() {
	cfg := loadConfigFile("config/defaults.yaml")
	runServer(cfg)
}

func loadConfigFile(path string) Config {
	return Config{}
}

func runServer(cfg Config) {}
""",
    "cmd/berthctl/main.go": """
package main

func main() {}

func printBerthTable(rows []Row) {}
""",
    "internal/berth/allocator.go": """
package berth

import "errors"

var ErrNoFreeBerth = errors.New("no free berth")

const MaxDraftMeters = 14.5

type Allocator struct {
	berths []Berth
}

func NewAllocator(cfg Config) *Allocator {
	return &Allocator{}
}

func (a *Allocator) AssignBerth(v Vessel) (BerthID, error) {
	return 0, ErrNoFreeBerth
}

func (a *Allocator) ReleaseBerth(id BerthID) {}

func fitsDraft(b Berth, v Vessel) bool {
	return v.Draft < b.Depth
}
""",
    "internal/berth/allocator_test.go": """
package berth

import "testing"

func TestAssignBerthRejectsDeepDraft(t *testing.T) {}

func TestReleaseBerthTwice(t *testing.T) {}
""",
    "internal/tide/window.go": """
package tide

import "time"

type TideWindow struct {
	Opens  time.Time
	Closes time.Time
}

func OpenWindowAt(t time.Time) TideWindow {
	return TideWindow{}
}

func highWaterTimes(day time.Time) []time.Time {
	return nil
}
""",
    "internal/vessel/registry.go": """
package vessel

type Registry struct {
	vesselCache map[string]Vessel
}

func (r *Registry) LookupByIMO(imo string) (Vessel, bool) {
	v, ok := r.vesselCache[imo]
	return v, ok
}

func parseETA(s string) (int64, error) {
	return 0, nil
}

const defaultCacheSize = 2048
""",
    "internal/pilot/schedule.go": """
package pilot

type PilotSchedule struct {
	shifts []Shift
}

func (s *PilotSchedule) NextAvailablePilot() (Pilot, error) {
	return Pilot{}, nil
}

func (s *PilotSchedule) swapShifts(a, b int) {}
""",
    "internal/api/handlers.go": """
package api

import "net/http"

type DockingRequest struct {
	VesselIMO string
	ArrivalETA string
}

func handleArrivalNotice(w http.ResponseWriter, r *http.Request) {}

func handleBerthStatus(w http.ResponseWriter, r *http.Request) {}

func writeJSONError(w http.ResponseWriter, code int, msg string) {}
""",
    "internal/api/middleware.go": """
package api

import "net/http"

func withRequestID(next http.Handler) http.Handler {
	return next
}

func rateLimiter(perMinute int) func(http.Handler) http.Handler {
	return nil
}
""",
    "internal/queue/queue.go": """
package queue

import "context"

const defaultQueueDepth = 64

type Queue struct {
	items chan DockingRequest
}

func (q *Queue) Drain(ctx context.Context) {}

func newMetricsRegistry() *Registry {
	return nil
}
""",
    "pkg/geo/haversine.go": """
package geo

type Point struct {
	Lat, Lon float64
}

func HaversineKm(a, b Point) float64 {
	return 0
}

const EarthRadiusKm = 6371.0
""",
    "config/defaults.yaml": "port: 8080\npoll_interval: 30s\n",
    "migrations/0001_create_berths.sql": "CREATE TABLE berths (id INTEGER PRIMARY KEY, depth REAL);\n",
    "scripts/seed_db.sh": """#!/bin/sh
load_sample_berths() {
  psql -f "$1"
}
""",
    "docs/ARCHITECTURE.md": "# Architecture\n",
}


def write(root, files):
    if root.exists():
        return
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text.lstrip("\n"), encoding="utf-8")
    subprocess.run(["git", "init", "-q", str(root)], check=True)
    subprocess.run(["git", "-C", str(root), "add", "."], check=True)
    subprocess.run(["git", "-C", str(root), "-c", "user.name=bench", "-c", "user.email=bench@invalid",
                    "commit", "-q", "-m", "start"], check=True)


def main():
    out = Path(sys.argv[1])
    write(out / "tidewater", TIDEWATER)
    write(out / "pantry", PANTRY)
    write(out / "berthing", BERTHING)


if __name__ == "__main__":
    main()
