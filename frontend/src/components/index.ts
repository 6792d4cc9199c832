// The building blocks' stylesheet comes before every screen's, which may refine it; the sheets of
// the shared pieces below come after it, with their modules.
import './components.css';
export { cn } from './cn';
export { formatTime, formatMegabytes, formatCount, clamp } from './format';
export {
  Card,
  SectionHeading,
  Field,
  TextInput,
  SelectInput,
  ToggleRow,
  EmptyState,
  TextLink,
  Button,
  FileButton,
  type ButtonVariant,
  type ButtonSize,
  type SelectOption,
} from './layout';
export { ModalDialog, type ModalDialogProps } from './ModalDialog';
export { StatusBadge, statusTone } from './StatusBadge';
export { Avatar, avatarInitial } from './Avatar';
export { useAssetPreview, LayerPreview, OverlayPreview, formatTimer, progressPercent, type PreviewLayer, type PreviewOverlay } from './preview';
export { ItemSelect, numberOf } from './fields';
export { newId } from './ids';
export { readAsBase64, readAsDataUrl } from './files';
export { TemplateGallery, type Template } from './TemplateGallery';
export { MAX_COMMANDS, isBotCommandList, withRow, withoutRow } from './commandList';
export { CommandRows, type CommandRowLabels } from './CommandRows';
export { SettingsCard, SettingsDialog, type SettingsDraftProps } from './SettingsDialog';
export { PlatformCard, type ClientIdField } from './PlatformCard';
export { ObsUrlField, copyUrl } from './ObsUrlField';
