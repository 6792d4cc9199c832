// What the OBS screen reads of OBS's own answers to "obs.request". OBS answers pass through the
// native side as they came; entries without the fields the screen shows are left out.
import { isRecord } from './guards';

export interface ObsScene {
  sceneName: string;
}

export interface ObsSceneItem {
  sceneItemId: number;
  sourceName: string;
  sceneItemEnabled: boolean;
}

const isScene = (value: unknown): value is ObsScene => isRecord(value) && typeof value.sceneName === 'string';

const isSceneItem = (value: unknown): value is ObsSceneItem =>
  isRecord(value) &&
  typeof value.sceneItemId === 'number' &&
  typeof value.sourceName === 'string' &&
  typeof value.sceneItemEnabled === 'boolean';

/** The scenes of a "GetSceneList" answer. */
export function obsScenes(answer: unknown): ObsScene[] {
  return isRecord(answer) && Array.isArray(answer.scenes) ? answer.scenes.filter(isScene) : [];
}

/** The scene items of a "GetSceneItemList" answer. */
export function obsSceneItems(answer: unknown): ObsSceneItem[] {
  return isRecord(answer) && Array.isArray(answer.sceneItems) ? answer.sceneItems.filter(isSceneItem) : [];
}
